#pragma once

#include <atomic>
#include <ostream>
#include <string>

#include "device/HIDDevice.h"

// Says on err that it is monitoring, then prints every input report of the open reader, one
// line each with the local time, until a signal number is set in nStopSignal; each read waits
// a bounded time, so the signal is seen soon. Ends with 0 when stopped, or 5 when a read fails
// (the reader unplugged, say) or stdout cannot be written.
int MonitorReader(CHIDDevice& device, const std::string& strPath, bool bJson, std::ostream& out,
                  std::ostream& err, const std::atomic<int>& nStopSignal);
