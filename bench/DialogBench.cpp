/*
 * Times the dialog's Set, the load of its reader thread and the ways it stops, all in this process
 * on an emulated reader. Each benchmark connects a CBenchDialog, acts through it and collects
 * samples, which become table rows with a goal and a verdict only once the series is complete. A
 * series that breaks off adds failed rows under the same figure names, so the table keeps its rows
 * and shows no partial figures. Message boxes are answered by a CBoxAnswerer, without which the
 * waits for them would run into their timeout.
 */
#include "bench/DialogBench.h"

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <QWindow>

#include "bench/BenchDialog.h"
#include "bench/BoxAnswerer.h"
#include "bench/ProbeReport.h"
#include "bench/TaskStats.h"
#include "res/Resource.h"

namespace {
constexpr int PACING_STEPS = 10;
constexpr auto PACING_PAUSE = std::chrono::milliseconds(10);
constexpr double SET_GOAL_RATIO = 1.1;
// Idle, the read waits with no end: not one wake-up, and no CPU time to show at 0.001%.
constexpr double IDLE_CPU_SHOWN_PERCENT = 0.0005;
constexpr double NO_SPIN_CPU_PERCENT = 1;
constexpr int IDLE_SAMPLE_MS = 5000;
constexpr int ERROR_SAMPLE_MS = 3000;
// A stop wakes the read in progress; before the wake it waited out the read timeout.
constexpr double STOP_CLOSE_GOAL_MS = 5;
constexpr double STOP_UNMAP_GOAL_MS = 20;
// Follows the read timeout, leaving 50 ms on top of one whole read, while the close and unmap
// goals are fixed.
constexpr double STOP_UNPLUG_GOAL_MS = HID_INTERRUPT_READ_TIMEOUT_MS + 50;
// A fixed seed gives the same sequence of random waits each time the benchmark is run.
constexpr unsigned PHASE_SEED = 318;
constexpr int EVENT_TIMEOUT_MS = 5000;

double MsBetween(long long nFromNs, long long nToNs) {
    return static_cast<double>(nToNs - nFromNs) / 1e6;
}

// Ten 10 ms pauses, as the Set takes them, on this machine now.
double MeasurePacingMs() {
    // sleep_for may oversleep but does not return early, so the result is at least the nominal 100
    // ms and includes what this machine adds.
    const long long nStartNs = MonotonicNs();
    for (int i = 0; i < PACING_STEPS; ++i)
        std::this_thread::sleep_for(PACING_PAUSE);
    return MsBetween(nStartNs, MonotonicNs());
}

// Judges the median run against the pacing measured, not against the nominal 100 ms: with a pacing
// of 102 ms the goal is met up to 112.2 ms.
CBenchRow PacingRow(std::string strFigure, const std::vector<double>& adMs, double dPacingMs) {
    const double dMs = Median(adMs);
    return {std::move(strFigure), FormatMs(dMs) + " (" + FormatRatio(dMs / dPacingMs) + ")",
            FormatMs(dPacingMs) + ", ten 10 ms pauses timed here",
            "at most " + FormatRatio(SET_GOAL_RATIO) + " the pacing",
            dMs <= SET_GOAL_RATIO * dPacingMs};
}

// Wake-ups per second and share of one core of a thread, over a stretch of the event loop.
struct CTaskLoad {
    double dWakeUpsPerSecond = 0;
    double dCpuPercent = 0;
};

// Samples the thread's counters before and after the stretch and works with the differences, so
// what the thread did earlier does not count. It returns false, leaving load as it was, when
// either sample cannot be taken.
bool MeasureTaskLoad(pid_t tid, int nMs, CTaskLoad& load) {
    CTaskSample before;
    CTaskSample after;
    const long long nStartNs = MonotonicNs();
    if (!SampleTask(tid, before))
        return false;
    RunEventsFor(nMs);
    if (!SampleTask(tid, after))
        return false;
    // The time that really passed, not nMs, since the event loop can run longer than asked.
    const double dSeconds = MsBetween(nStartNs, MonotonicNs()) / 1000;
    load.dWakeUpsPerSecond = static_cast<double>(after.nWakeUps - before.nWakeUps) / dSeconds;
    // CPU time over elapsed time, both in nanoseconds: 50,000 ns of running in 5 s is 50,000 / 5e9
    // * 100 = 0.001%.
    load.dCpuPercent = static_cast<double>(after.nRunNs - before.nRunNs) / (dSeconds * 1e9) * 100;
    return true;
}

CBenchRow StopRow(std::string strFigure, const std::vector<double>& adMs, double dGoalMs) {
    // The slowest run decides the verdict, so a single late stop misses the goal however good the
    // median is.
    const double dMax = Maximum(adMs);
    return {std::move(strFigure), "median " + FormatMs(Median(adMs)) + ", max " + FormatMs(dMax),
            std::to_string(HID_INTERRUPT_READ_TIMEOUT_MS) +
                " ms, the read timeout, which the woken read does not wait out",
            "at most " + FormatMs(dGoalMs) + " in every run", dMax <= dGoalMs};
}

// A moment somewhere in the read in progress.
int RandomPhaseMs(std::mt19937& random) {
    // Both ends of the range are included, so a stop can come with no wait at all or after a full
    // read timeout.
    return std::uniform_int_distribution(0, HID_INTERRUPT_READ_TIMEOUT_MS)(random);
}
} // namespace

void BenchSetSequence(int nRuns, CBenchTable& table) {
    const std::string strRuns = " (median of " + std::to_string(nRuns) + ")";
    const std::string strSend = "Set: click to report written" + strRuns;
    const std::string strOutcome = "Set: acknowledgement read to success box shown" + strRuns;
    CBenchDialog bench;
    CBoxAnswerer boxes;
    if (!bench.ShowConnected()) {
        table.Add(FailedRow(strSend));
        table.Add(FailedRow(strOutcome));
        return;
    }
    std::vector<double> adSendMs;
    std::vector<double> adOutcomeMs;
    std::vector<double> adPacingMs;
    for (int i = 0; i < nRuns; ++i) {
        // Timed again before each Set, so that both medians are drawn from the same stretch of
        // time.
        adPacingMs.push_back(MeasurePacingMs());
        // Taken before the click, as the wait below looks for a count above this one.
        const int nBoxes = boxes.Count();
        const long long nClickNs = MonotonicNs();
        bench.Click(IDC_SET);
        // Read before the event loop runs again, so that a later write cannot take the place of
        // the one this click made.
        const long long nWriteNs = bench.Timing().LastWriteNs();
        // Answered at once, the box closes, and the bar empties for the next Set.
        if (!RunEventsUntil([&] { return boxes.Count() > nBoxes && bench.IsBarEmpty(); },
                            EVENT_TIMEOUT_MS)) {
            table.Add(FailedRow(strSend));
            table.Add(FailedRow(strOutcome));
            return;
        }
        adSendMs.push_back(MsBetween(nClickNs, nWriteNs));
        adOutcomeMs.push_back(MsBetween(bench.Timing().LastReportNs(), boxes.LastShownNs()));
    }
    const double dPacingMs = Median(adPacingMs);
    table.Add(PacingRow(strSend, adSendMs, dPacingMs));
    table.Add(PacingRow(strOutcome, adOutcomeMs, dPacingMs));
}

void BenchReaderThread(CBenchTable& table) {
    const std::string strIdleWakeUps = "reader thread, connected and idle: wake-ups";
    const std::string strIdleCpu = "reader thread, connected and idle: CPU";
    const std::string strErrorWakeUps = "reader thread, every read failing at once: wake-ups";
    const std::string strErrorCpu = "reader thread, every read failing at once: CPU";
    CBenchDialog bench;
    CTaskLoad idle;
    CTaskLoad error;
    // Each load is measured twice into the same variable: the short first stretch lets the thread
    // settle, and the long second one overwrites its figures. The order of the && matters, as
    // ReaderTask() is -1 until ShowConnected has found the thread.
    bool bMeasured = bench.ShowConnected() && MeasureTaskLoad(bench.ReaderTask(), 500, idle) &&
                     MeasureTaskLoad(bench.ReaderTask(), IDLE_SAMPLE_MS, idle);
    bench.Reader().SetFailReads(true);
    bMeasured = bMeasured && MeasureTaskLoad(bench.ReaderTask(), 200, error) &&
                MeasureTaskLoad(bench.ReaderTask(), ERROR_SAMPLE_MS, error);
    // Reads work again before the dialog is destroyed at the end of this function, whether or not
    // the measurement succeeded.
    bench.Reader().SetFailReads(false);
    if (!bMeasured) {
        for (const std::string& strFigure :
             {strIdleWakeUps, strIdleCpu, strErrorWakeUps, strErrorCpu})
            table.Add(FailedRow(strFigure));
        return;
    }
    // The rate if each read ran to its timeout; a timeout of 250 ms, say, would give 4.0/s.
    const double dReadsPerSecond = 1000.0 / HID_INTERRUPT_READ_TIMEOUT_MS;
    // Comparing with exactly 0 works here because the rate is a difference of counts divided by
    // the time: it is 0 only if the count did not move. One wake-up in the 5 s sample gives 0.2/s
    // and misses the goal.
    table.Add({strIdleWakeUps, FormatRate(idle.dWakeUpsPerSecond),
               FormatRate(dReadsPerSecond) + " if each read waited its " +
                   std::to_string(HID_INTERRUPT_READ_TIMEOUT_MS) + " ms timeout",
               FormatRate(0) + ": the read waits with no end", idle.dWakeUpsPerSecond == 0});
    // Below 0.0005 the three decimals of FormatPercent come out as 0.000%, so the verdict agrees
    // with the figure printed.
    table.Add({strIdleCpu, FormatPercent(idle.dCpuPercent), "0", FormatPercent(0),
               idle.dCpuPercent < IDLE_CPU_SHOWN_PERCENT});
    table.Add({strErrorWakeUps, FormatRate(error.dWakeUpsPerSecond),
               "100.0/s, a 10 ms pause after each failed read", "", std::nullopt});
    table.Add({strErrorCpu, FormatPercent(error.dCpuPercent), "100% of a core if it spun",
               "no spin: under " + FormatPercent(NO_SPIN_CPU_PERCENT),
               error.dCpuPercent < NO_SPIN_CPU_PERCENT});
}

void BenchStopLatency(int nRuns, CBenchTable& table) {
    const std::string strRuns = " (" + std::to_string(nRuns) + " runs)";
    const std::string strClose = "stop: dialog closed to reader thread gone" + strRuns;
    const std::string strUnmap = "stop: 退出 (Exit) clicked to window unmapped" + strRuns;
    const std::string strUnplug = "stop: reader unplugged to reader thread gone" + strRuns;
    std::mt19937 random(PHASE_SEED);
    CBoxAnswerer boxes;

    std::vector<double> adCloseMs;
    std::vector<double> adUnmapMs;
    for (int i = 0; i < nRuns; ++i) {
        // Each run closes its dialog, so each builds and connects its own. Leaving the loop early
        // leaves fewer samples than nRuns, which is how the failure shows below.
        CBenchDialog bench;
        if (!bench.ShowConnected())
            break;
        RunEventsFor(RandomPhaseMs(random));
        // Set up before the click, because afterwards the thread may already be gone.
        CTaskEndWatch watch(bench.ReaderTask());
        // Hidden, the window asks the window system to unmap it, and the request is sent.
        long long nUnmappedNs = -1;
        // Only the first hiding is kept. If the window is never hidden the time stays -1, and the
        // series ends as failed.
        QObject::connect(bench.Dlg().windowHandle(), &QWindow::visibleChanged,
                         [&nUnmappedNs](bool bVisible) {
                             if (!bVisible && nUnmappedNs < 0)
                                 nUnmappedNs = MonotonicNs();
                         });
        const long long nCloseNs = MonotonicNs();
        bench.Click(IDC_EXIT);
        const long long nEndedNs = watch.EndedAtNs(EVENT_TIMEOUT_MS);
        if (nEndedNs < 0 || nUnmappedNs < 0)
            break;
        adCloseMs.push_back(MsBetween(nCloseNs, nEndedNs));
        adUnmapMs.push_back(MsBetween(nCloseNs, nUnmappedNs));
    }
    // A run adds to both lists or to neither, so one size speaks for both: 9 samples out of 10
    // runs fail the close row and the unmap row together.
    const bool bAllClosed = adCloseMs.size() == static_cast<size_t>(nRuns);
    table.Add(bAllClosed ? StopRow(strClose, adCloseMs, STOP_CLOSE_GOAL_MS) : FailedRow(strClose));
    table.Add(bAllClosed ? StopRow(strUnmap, adUnmapMs, STOP_UNMAP_GOAL_MS) : FailedRow(strUnmap));

    std::vector<double> adUnplugMs;
    // One dialog serves all the unplugs; Replug gives it a new reader after each, and ReaderTask()
    // then names the new thread.
    CBenchDialog bench;
    bool bConnected = bench.ShowConnected();
    for (int i = 0; i < nRuns && bConnected; ++i) {
        RunEventsFor(RandomPhaseMs(random));
        CTaskEndWatch watch(bench.ReaderTask());
        // Taken before the detach, so that the box announcing this removal is the one that raises
        // the count.
        const int nBoxes = boxes.Count();
        const long long nUnplugNs = MonotonicNs();
        bench.Emulated().Detach(bench.ReaderId());
        // The removal, from the event loop, stops the thread, closes the device and says
        // "Device disconnected.", which is answered at once.
        if (!RunEventsUntil([&] { return boxes.Count() > nBoxes; }, EVENT_TIMEOUT_MS))
            break;
        const long long nEndedNs = watch.EndedAtNs(EVENT_TIMEOUT_MS);
        if (nEndedNs < 0)
            break;
        adUnplugMs.push_back(MsBetween(nUnplugNs, nEndedNs));
        // A failed replug ends the series early, except after the last run, when all the samples
        // are already in and the row still stands.
        bConnected = bench.Replug();
    }
    table.Add(adUnplugMs.size() == static_cast<size_t>(nRuns)
                  ? StopRow(strUnplug, adUnplugMs, STOP_UNPLUG_GOAL_MS)
                  : FailedRow(strUnplug));
}
