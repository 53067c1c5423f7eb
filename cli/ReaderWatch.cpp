#include "cli/ReaderWatch.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <QCoreApplication>
#include <QTimer>

#include "cli/CtlLines.h"
#include "cli/CtlOptions.h"
#include "cli/CtlOutput.h"
#include "cli/CtlReaders.h"
#include "cli/ReaderActions.h"
#include "cli/ReaderFilter.h"
#include "cli/ReaderJobs.h"
#include "device/ReaderIds.h"

namespace {
// A node that came or went; an empty path stands for any, from a watch that names none.
struct CNodeChange {
    bool bArrived;
    std::string strPath;
};

// A node that watch has heard of, and where its reader is.
struct CWatchedNode {
    enum class State {
        Unsettled, // listed before the device manager was done with it: its event is awaited
        InFlight,  // its job runs
        Done,      // its line is printed; tried again once it is plugged in again
        Denied,    // its open was refused; the device manager's next event for it tries again
        Held,      // refused while the device manager was busy, its line held back: tried again
                   // on the manager's event for it, or once the manager is idle
    };
    HidDeviceInfo info;
    State nState = State::InFlight;
    size_t nTicket = 0;                 // of its job, while in flight
    bool bBusyAtStart = false;          // the device manager was busy as its job began
    bool bAdmittedAfterRefusal = false; // in flight again as the node let it in after a refusal
};

class CReaderWatch {
public:
    CReaderWatch(const CCtlOptions& options, const ReaderSettings& settings, HidBackend& backend,
                 std::ostream& out, std::ostream& err)
        : m_options(options), m_settings(settings), m_backend(backend), m_out(out), m_err(err),
          m_jobs(CTL_READERS_AT_ONCE) {}

    const CLoopWake& Wake() const { return m_jobs.Wake(); }
    bool IsStopping() const { return m_bStopping; }

    // No reader is begun after this; those in progress are waited for.
    void Stop() {
        m_bStopping = true;
        m_jobs.DropWaiting();
    }

    // Takes the changes in order, starting a job for each reader to try.
    void TakeChanges(std::deque<CNodeChange>& changes) {
        while (!changes.empty()) {
            const CNodeChange change = std::move(changes.front());
            changes.pop_front();
            if (change.strPath.empty())
                change.bArrived ? LookAtAttached() : ForgetDetached();
            else if (change.bArrived)
                Hear(change.strPath);
            else
                m_nodes.erase(change.strPath); // tried again when it comes back
        }
    }

    // Tries the held nodes again once the device manager is idle: its rules are applied by then,
    // and a refusal now is reported.
    void RetryHeld() {
        if (m_bStopping || !HasHeldNodes() || m_backend.IsDeviceManagerBusy())
            return;
        for (auto& [strPath, watched] : m_nodes)
            if (watched.nState == CWatchedNode::State::Held)
                Start(watched);
    }

    bool HasHeldNodes() const {
        return std::any_of(m_nodes.begin(), m_nodes.end(), [](const auto& node) {
            return node.second.nState == CWatchedNode::State::Held;
        });
    }

    // Prints the line of each reader whose outcome came; false once the watch is to end, with
    // nExitCode.
    bool TakeFinished(int& nExitCode) {
        for (CReaderJobs::CFinished& finished : m_jobs.TakeFinished()) {
            const auto job = m_jobTargets.find(finished.nTicket);
            const HidDeviceInfo info = std::move(job->second);
            m_jobTargets.erase(job);
            const auto node = m_nodes.find(info.strPath);
            // Unplugged meanwhile, or plugged in again and in a job of its own: its line
            // still tells what became of this try.
            if (node != m_nodes.end() && node->second.nTicket == finished.nTicket &&
                node->second.nState == CWatchedNode::State::InFlight) {
                CWatchedNode& watched = node->second;
                // The device manager's rules may have come between the open and now, and its
                // event for the node after this outcome: the node itself tells whether the
                // refusal stands. Tried again once, so that a refusal that the node's mode does
                // not show (a device cgroup's, say) is reported all the same.
                if (finished.outcome.bAccessDenied && !m_bStopping &&
                    !watched.bAdmittedAfterRefusal && m_backend.MayOpenDeviceNode(info.strPath)) {
                    Start(watched);
                    watched.bAdmittedAfterRefusal = true;
                    continue;
                }
                // At boot udev works through every node; until it has, a refusal may be one
                // that its rules will lift.
                if (finished.outcome.bAccessDenied && watched.bBusyAtStart && !m_bStopping) {
                    watched.nState = CWatchedNode::State::Held;
                    continue;
                }
                watched.nState = finished.outcome.bAccessDenied ? CWatchedNode::State::Denied
                                                                : CWatchedNode::State::Done;
            }
            if (!Print(FormatWatchLine(std::chrono::system_clock::now(), info, finished.outcome,
                                       m_options.bJson))) {
                nExitCode = CTL_EXIT_IO_ERROR;
                return false;
            }
            if (m_options.bOnce) {
                nExitCode = finished.outcome.nExitCode;
                return false;
            }
        }
        return !(m_bStopping && m_jobs.Unfinished() == 0);
    }

private:
    // A node that came, as named by the watch: no enumeration, so that a burst of readers
    // costs each the same.
    void Hear(const std::string& strPath) {
        const auto node = m_nodes.find(strPath);
        if (node == m_nodes.end()) {
            if (!MayBegin())
                return;
            // Another HID device, or gone already.
            std::optional<HidDeviceInfo> info =
                m_backend.DescribeDevicePath(strPath, TK318_VENDOR_ID, TK318_PRODUCT_ID);
            if (info)
                Start(m_nodes[strPath] = {std::move(*info)});
            return;
        }
        CWatchedNode& watched = node->second;
        switch (watched.nState) {
        case CWatchedNode::State::Unsettled:
        case CWatchedNode::State::Denied:
            if (MayBegin())
                Start(watched);
            break;
        case CWatchedNode::State::Held:
            if (!m_bStopping)
                Start(watched);
            break;
        case CWatchedNode::State::InFlight:
            break; // a refusal is judged by the node when its outcome comes
        case CWatchedNode::State::Done:
            break; // udev's "change" of a reader told already
        }
    }

    // The readers attached now, at the start or for a watch that names no node: each one not
    // heard of yet is tried, unless the device manager is not done with it yet.
    void LookAtAttached() {
        for (HidDeviceInfo& info : m_backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID)) {
            if (!MayBegin())
                return;
            const auto node = m_nodes.find(info.strPath);
            if (node != m_nodes.end() && node->second.nState != CWatchedNode::State::Unsettled)
                continue;
            const std::string strPath = info.strPath;
            CWatchedNode& watched = m_nodes[strPath] = {std::move(info)};
            if (m_backend.IsDeviceNodeSettled(watched.info.strPath))
                Start(watched);
            else
                watched.nState = CWatchedNode::State::Unsettled;
        }
    }

    void ForgetDetached() {
        std::set<std::string> attached;
        for (const HidDeviceInfo& info :
             m_backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID))
            attached.insert(info.strPath);
        std::erase_if(m_nodes,
                      [&attached](const auto& node) { return attached.count(node.first) == 0; });
    }

    // Whether another reader may be begun: not once stopping, and with --once only the first.
    bool MayBegin() const { return !m_bStopping && !(m_options.bOnce && m_bBegun); }

    void Start(CWatchedNode& watched) {
        m_bBegun = true;
        watched.nState = CWatchedNode::State::InFlight;
        watched.bAdmittedAfterRefusal = false;
        watched.bBusyAtStart = m_backend.IsDeviceManagerBusy();
        watched.nTicket = m_jobs.Add([this, target = CReaderTarget{watched.info}] {
            return RunOnReader(
                m_backend, target, m_options.filter, [this, &target](CHIDDevice& device) {
                    // A stop waits for this reader's answer or its timeout: the reader is never
                    // left half told, nor its line unwritten.
                    static const std::atomic<int> s_nNoStop = 0;
                    return SendReaderSettings(
                        device, m_settings, m_options.timeout, s_nNoStop,
                        [this, &target](const std::string& strText) {
                            std::lock_guard lock(m_outputMutex);
                            m_err << FormatReaderLine(target.info.strPath, strText) << std::flush;
                        });
                });
        });
        m_jobTargets[watched.nTicket] = watched.info;
    }

    bool Print(const std::string& strLine) {
        std::lock_guard lock(m_outputMutex);
        return WriteOutput(m_out, m_err, strLine);
    }

    const CCtlOptions& m_options;
    const ReaderSettings& m_settings;
    HidBackend& m_backend;
    std::ostream& m_out;
    std::ostream& m_err;
    std::mutex m_outputMutex;                     // the jobs' notes go to m_err beside the lines
    std::map<std::string, CWatchedNode> m_nodes;  // heard of since they were plugged in
    std::map<size_t, HidDeviceInfo> m_jobTargets; // by ticket, until the job's line is printed
    bool m_bStopping = false;
    bool m_bBegun = false;
    // Last: destroyed first, waiting for the jobs that use the members above.
    CReaderJobs m_jobs;
};
} // namespace

int WatchReaders(const CCtlOptions& options, const ReaderSettings& settings, HidBackend& backend,
                 std::ostream& out, std::ostream& err, const std::atomic<int>& nStopSignal,
                 const CLoopWake* pStopWake) {
    // The watch is heard through an event loop; a test may have its own application.
    static int s_argc = 1;
    static char s_szName[] = "tk318ctl";
    static char* s_argv[] = {s_szName, nullptr};
    std::unique_ptr<QCoreApplication> pApplication;
    if (!QCoreApplication::instance())
        pApplication = std::make_unique<QCoreApplication>(s_argc, s_argv);

    // Watching before the readers attached now are listed, so that none comes unseen between;
    // one listed and heard of both is tried once.
    std::deque<CNodeChange> changes{{true, {}}};
    backend.WatchDeviceNodes([&changes](bool bArrived, const std::string& strPath) {
        changes.push_back({bArrived, strPath});
    });
    std::unique_ptr<QObject> pStopNotifier;
    if (pStopWake)
        pStopNotifier = pStopWake->MakeNotifier();
    WarnOfUnfilteredKey(options.filter, settings, err);
    // On stderr, so that stdout holds the readers' lines alone.
    err << FormatCtlLine("watching for readers; Ctrl+C ends") << std::flush;

    CReaderWatch watch(options, settings, backend, out, err);
    // The readers' outcomes wake the loop; without the means to, it looks for them often.
    const std::unique_ptr<QObject> pJobsNotifier = watch.Wake().MakeNotifier();
    QTimer lookForOutcomes;
    if (!pJobsNotifier)
        lookForOutcomes.start(20);
    QTimer lookForIdle;
    lookForIdle.setInterval(100);
    int nExitCode = CTL_EXIT_DONE;
    for (;;) {
        if (nStopSignal != 0 && !watch.IsStopping()) {
            watch.Stop();
            // The wake stays raised: heard once is enough.
            pStopNotifier.reset();
        }
        watch.TakeChanges(changes);
        if (!watch.TakeFinished(nExitCode))
            break;
        watch.RetryHeld();
        // Looks at the device manager only while a node waits for it to be idle.
        if (watch.HasHeldNodes() != lookForIdle.isActive())
            watch.HasHeldNodes() ? lookForIdle.start() : lookForIdle.stop();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    backend.WatchDeviceNodes({});
    return nExitCode;
}
