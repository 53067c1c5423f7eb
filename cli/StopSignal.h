#pragma once

#include <atomic>
#include <functional>

// Ctrl+C and SIGTERM, the stops, taken in one place. From TakeStopSignals on, no thread of
// tk318ctl is interrupted by one, so no write is cut short and a stop loses no line: the first
// stop sets its number in nStopSignal, which must live as long as the process, and makes the
// returned descriptor readable (it wakes watch's wait for readers). A second stop ends tk318ctl
// at once, as it would have ended had the stops not been taken. Called before any other thread
// is started. Returns -1 when no descriptor could be made; nStopSignal is set all the same.
// When no thread can be made to take them, a stop ends tk318ctl at once, and -1 is returned.
int TakeStopSignals(std::atomic<int>& nStopSignal);

// Runs work on this thread so that a stop cuts its waits in the kernel short (a control transfer
// that a reader never answers), for a command that a stop ends at once. Its output is best
// printed after it. Without TakeStopSignals, it just runs work.
void RunCutShortByStop(const std::function<void()>& work);
