#pragma once

#include <atomic>
#include <functional>
#include <thread>

// Ctrl+C and SIGTERM, the stops, taken in one place while it lives. No other thread of tk318ctl
// is interrupted by one, so no write is cut short and a stop loses no line. The first stop sets
// its number, and makes the wake descriptor readable (it wakes watch's wait for readers); a
// second one ends tk318ctl at once, as it would have ended had the stops not been taken. Made
// before any other thread is started, which then leaves the stops to it; one at a time. When no
// thread can be made to take them, a stop ends tk318ctl at once.
class CStopSignals {
public:
    CStopSignals();
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // 0 until the first stop, then its signal's number.
    const std::atomic<int>& Number() const { return m_nSignal; }
    // Readable once a stop came; -1 when none could be made.
    int WakeFd() const { return m_fdWakeRead; }

private:
    void TakeStops();

    std::atomic<int> m_nSignal = 0;
    int m_fdWakeRead = -1;
    int m_fdWakeWrite = -1;
    std::thread m_thread;
};

// Runs work on this thread so that a stop cuts its waits in the kernel short (a control transfer
// that a reader never answers), for a command that a stop ends at once. Its output is best
// printed after it. While no CStopSignals lives, it just runs work.
void RunCutShortByStop(const std::function<void()>& work);
