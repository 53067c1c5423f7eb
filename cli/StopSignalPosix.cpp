#include "cli/StopSignal.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include <pthread.h>

namespace {
// Interrupts the thread in RunCutShortByStop, and wakes the stops' thread to end. It is ignored
// by default, so blocking it everywhere else changes nothing for anyone who sends it.
constexpr int WAKE_SIGNAL = SIGURG;
// A wake that comes just before the thread enters its wait is lost to it: after a stop it is
// sent again this often until the work is over.
constexpr auto CUT_SHORT_REPEAT = std::chrono::milliseconds(20);

std::mutex g_mutex;
std::optional<pthread_t> g_cutShortThread; // in RunCutShortByStop now
bool g_bStopsTaken = false;
bool g_bEnding = false; // the stops' thread is to end

extern "C" void OnWakeSignal(int) {
    // Nothing: arriving is its work, as it ends the wait with EINTR.
}

sigset_t SignalSet(std::initializer_list<int> signals) {
    sigset_t set;
    sigemptyset(&set);
    for (const int nSignal : signals)
        sigaddset(&set, nSignal);
    return set;
}

void CutShortWork() {
    const std::lock_guard lock(g_mutex);
    if (g_cutShortThread)
        pthread_kill(*g_cutShortThread, WAKE_SIGNAL);
}

bool IsEnding() {
    const std::lock_guard lock(g_mutex);
    return g_bEnding;
}

// Ends the process as the signal does by default.
[[noreturn]] void EndBySignal(int nSignal) {
    std::signal(nSignal, SIG_DFL);
    const sigset_t stop = SignalSet({nSignal});
    pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
    // Sent to this thread, which now takes it: the process ends here.
    pthread_kill(pthread_self(), nSignal);
    std::abort();
}
} // namespace

CStopSignals::CStopSignals() {
    const sigset_t blocked = SignalSet({SIGINT, SIGTERM, WAKE_SIGNAL});
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    // No SA_RESTART: a wait that it interrupts ends, and is not begun again.
    struct sigaction action {};
    action.sa_handler = OnWakeSignal;
    sigemptyset(&action.sa_mask);
    sigaction(WAKE_SIGNAL, &action, nullptr);

    {
        const std::lock_guard lock(g_mutex);
        g_bEnding = false;
    }
    try {
        m_thread = std::thread([this] { TakeStops(); });
    } catch (const std::system_error&) {
        // No thread to take them (too many threads): a stop ends tk318ctl at once.
        const sigset_t stops = SignalSet({SIGINT, SIGTERM});
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
        return;
    }
    const std::lock_guard lock(g_mutex);
    g_bStopsTaken = true;
}

CStopSignals::~CStopSignals() {
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(g_mutex);
            g_bStopsTaken = false;
            g_bEnding = true;
        }
        pthread_kill(m_thread.native_handle(), WAKE_SIGNAL);
        m_thread.join();
    }
}

void CStopSignals::TakeStops() {
    const sigset_t signals = SignalSet({SIGINT, SIGTERM, WAKE_SIGNAL});
    const auto repeat = std::chrono::duration_cast<std::chrono::nanoseconds>(CUT_SHORT_REPEAT);
    const timespec wait{0, static_cast<long>(repeat.count())};
    for (;;) {
        const bool bStopped = m_nSignal != 0;
        if (bStopped)
            CutShortWork();
        // Before a stop it waits for one; after, it wakes to cut the work short again.
        const int nSignal = sigtimedwait(&signals, nullptr, bStopped ? &wait : nullptr);
        if (nSignal == WAKE_SIGNAL) {
            if (IsEnding())
                return;
        } else if (nSignal > 0) {
            if (bStopped)
                EndBySignal(nSignal);
            m_nSignal = nSignal;
            m_wake.Raise();
        }
    }
}

void RunCutShortByStop(const std::function<void()>& work) {
    const sigset_t wake = SignalSet({WAKE_SIGNAL});
    {
        const std::lock_guard lock(g_mutex);
        if (g_bStopsTaken) {
            g_cutShortThread = pthread_self();
            pthread_sigmask(SIG_UNBLOCK, &wake, nullptr);
        }
    }
    work();
    const std::lock_guard lock(g_mutex);
    if (!g_cutShortThread)
        return;
    pthread_sigmask(SIG_BLOCK, &wake, nullptr);
    g_cutShortThread.reset();
    // A wake sent as the work ended is taken here, not by a later wait.
    const timespec none{0, 0};
    while (sigtimedwait(&wake, nullptr, &none) > 0) {
    }
}
