#include "cli/StopSignal.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>

#include <windows.h>

namespace {
// A wait that the stop's cancel misses (it came just before the wait began) is cancelled again
// this often until the work is over.
constexpr auto CUT_SHORT_REPEAT = std::chrono::milliseconds(20);

std::mutex g_mutex;
std::condition_variable g_changed;      // a stop came, or the stops' thread is to end
std::atomic<int>* g_pnSignal = nullptr; // the stops' object's, while it takes them
const CLoopWake* g_pWake = nullptr;
HANDLE g_hCutShortThread = nullptr; // in RunCutShortByStop now
bool g_bEnding = false;

// On a thread that the system makes for each event.
BOOL WINAPI OnConsoleControl(DWORD nEvent) {
    if (nEvent != CTRL_C_EVENT && nEvent != CTRL_BREAK_EVENT)
        return FALSE;
    const std::lock_guard lock(g_mutex);
    if (!g_pnSignal)
        return FALSE;
    // A second stop is passed on to the handlers before this one, and at last to Windows,
    // which end the process.
    if (*g_pnSignal != 0)
        return FALSE;
    *g_pnSignal = nEvent == CTRL_C_EVENT ? SIGINT : SIGBREAK;
    g_pWake->Raise();
    g_changed.notify_all();
    return TRUE;
}
} // namespace

CStopSignals::CStopSignals() {
    {
        const std::lock_guard lock(g_mutex);
        g_bEnding = false;
    }
    try {
        m_thread = std::thread([this] { TakeStops(); });
    } catch (const std::system_error&) {
        // No thread to cut work short: a stop ends tk318ctl at once, as without this.
        return;
    }
    {
        const std::lock_guard lock(g_mutex);
        g_pnSignal = &m_nSignal;
        g_pWake = &m_wake;
    }
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

CStopSignals::~CStopSignals() {
    if (!m_thread.joinable())
        return;
    SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    {
        const std::lock_guard lock(g_mutex);
        g_pnSignal = nullptr;
        g_pWake = nullptr;
        g_bEnding = true;
    }
    g_changed.notify_all();
    m_thread.join();
}

void CStopSignals::TakeStops() {
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [this] { return m_nSignal != 0 || g_bEnding; });
    // Once stopped, the work's wait for a device is cancelled until the work is over.
    while (!g_bEnding) {
        if (g_hCutShortThread)
            CancelSynchronousIo(g_hCutShortThread);
        g_changed.wait_for(lock, CUT_SHORT_REPEAT, [] { return g_bEnding; });
    }
}

void RunCutShortByStop(const std::function<void()>& work) {
    HANDLE hThread = nullptr;
    {
        const std::lock_guard lock(g_mutex);
        if (g_pnSignal &&
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &hThread,
                            THREAD_TERMINATE, FALSE, 0))
            g_hCutShortThread = hThread;
    }
    work();
    if (!hThread)
        return;
    const std::lock_guard lock(g_mutex);
    g_hCutShortThread = nullptr;
    CloseHandle(hThread);
}
