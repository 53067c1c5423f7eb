#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include "cli/LoopWake.h"

// The stops, taken in one place while it lives: Ctrl+C and SIGTERM, or on a console Ctrl+C and
// Ctrl+Break. No other thread of tk318ctl is interrupted by one, so no write is cut short and a
// stop loses no line. The first stop sets its number, and raises the wake (it wakes watch's
// wait for readers); a second one ends tk318ctl at once, as it would have ended had the stops
// not been taken. Made before any other thread is started, which then leaves the stops to it;
// one at a time. When no thread can be made to take them, a stop ends tk318ctl at once.
class CStopSignals {
public:
    CStopSignals();
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // 0 until the first stop, then its signal's number (Ctrl+Break's is SIGBREAK).
    const std::atomic<int>& Number() const { return m_nSignal; }
    // Raised once a stop came.
    const CLoopWake& Wake() const { return m_wake; }

private:
    void TakeStops();

    std::atomic<int> m_nSignal = 0;
    CLoopWake m_wake;
    std::thread m_thread;
};

// Runs work on this thread so that a stop cuts its waits in the kernel short (a control transfer
// that a reader never answers), for a command that a stop ends at once. Its output is best
// printed after it. While no CStopSignals lives, it just runs work.
void RunCutShortByStop(const std::function<void()>& work);
