#include "cli/StopSignal.h"

#include <chrono>
#include <csignal>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {
// Interrupts the thread in RunCutShortByStop. Its default is to be ignored, so that blocking
// it elsewhere changes nothing for anyone who sends it.
constexpr int CUT_SHORT_SIGNAL = SIGURG;
// A wake that came just before the thread entered its wait is lost to it: it is sent again
// this often until the work is over.
constexpr std::chrono::milliseconds CUT_SHORT_REPEAT{20};

std::mutex g_cutShortMutex;
std::optional<pthread_t> g_cutShortThread; // in RunCutShortByStop now
bool g_bStopsTaken = false;

extern "C" void OnCutShortSignal(int) {
    // Nothing: arriving is its work, as it ends the wait with EINTR.
}

sigset_t StopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

sigset_t CutShortSignal() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, CUT_SHORT_SIGNAL);
    return signals;
}

void CutShortWork() {
    const std::lock_guard lock(g_cutShortMutex);
    if (g_cutShortThread)
        pthread_kill(*g_cutShortThread, CUT_SHORT_SIGNAL);
}

// Ends the process as the signal does by default.
[[noreturn]] void EndBySignal(int nSignal) {
    std::signal(nSignal, SIG_DFL);
    const sigset_t signals = StopSignals();
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    // Sent to this thread, which now takes it: the process ends here.
    pthread_kill(pthread_self(), nSignal);
    std::abort();
}

void TakeStops(std::atomic<int>& nStopSignal, int fdWake) {
    const sigset_t signals = StopSignals();
    int nSignal = 0;
    while (sigwait(&signals, &nSignal) != 0) {
    }
    nStopSignal = nSignal;
    if (fdWake >= 0 && ::write(fdWake, "", 1) < 0) {
        // Nothing else waits for it.
    }
    const auto repeat = std::chrono::duration_cast<std::chrono::nanoseconds>(CUT_SHORT_REPEAT);
    const timespec wait{0, static_cast<long>(repeat.count())};
    for (;;) {
        CutShortWork();
        const int nSecond = sigtimedwait(&signals, nullptr, &wait);
        if (nSecond > 0)
            EndBySignal(nSecond);
    }
}
} // namespace

int TakeStopSignals(std::atomic<int>& nStopSignal) {
    sigset_t blocked = StopSignals();
    sigaddset(&blocked, CUT_SHORT_SIGNAL);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    // No SA_RESTART: a wait that it interrupts ends, and is not begun again.
    struct sigaction action {};
    action.sa_handler = OnCutShortSignal;
    sigemptyset(&action.sa_mask);
    sigaction(CUT_SHORT_SIGNAL, &action, nullptr);

    int fds[2];
    int fdWakeRead = -1;
    int fdWakeWrite = -1;
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        fdWakeRead = fds[0];
        fdWakeWrite = fds[1];
    }
    try {
        // For the life of the process; it holds nothing that an exit must release.
        std::thread([&nStopSignal, fdWakeWrite] { TakeStops(nStopSignal, fdWakeWrite); }).detach();
    } catch (const std::system_error&) {
        // No thread to take them (too many threads): a stop ends tk318ctl at once.
        const sigset_t stops = StopSignals();
        pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
        for (const int fd : {fdWakeRead, fdWakeWrite})
            if (fd >= 0)
                ::close(fd);
        return -1;
    }
    const std::lock_guard lock(g_cutShortMutex);
    g_bStopsTaken = true;
    return fdWakeRead;
}

void RunCutShortByStop(const std::function<void()>& work) {
    const sigset_t signals = CutShortSignal();
    {
        const std::lock_guard lock(g_cutShortMutex);
        if (g_bStopsTaken) {
            g_cutShortThread = pthread_self();
            pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        }
    }
    work();
    const std::lock_guard lock(g_cutShortMutex);
    if (!g_cutShortThread)
        return;
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    g_cutShortThread.reset();
    // A wake sent as the work ended is taken here, not by a later wait.
    const timespec none{0, 0};
    while (sigtimedwait(&signals, nullptr, &none) > 0) {
    }
}
