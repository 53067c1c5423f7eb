#pragma once

#include <chrono>
#include <functional>

#include "device/HIDDevice.h"

// Stops of a reader loop at random moments, as the dialog stops its reader thread: the flag
// cleared, then the read woken. Each stop starts a thread that reads with no end to its wait
// until the flag is down; a stop that thread outlives by the limit has lost its wake.
struct CReadStopsResult {
    int nStops = 0;
    int nLost = 0; // threads not ended within the limit, then ended by further wakes
    std::chrono::microseconds longest{0};
};

// send, called now and then before a stop, makes the device send a report, so that some
// stops land while a read returns or the next begins. The moments come from a fixed seed.
CReadStopsResult RunReadStops(CHIDDevice& device, int nStops, std::chrono::milliseconds limit,
                              const std::function<void()>& send);
