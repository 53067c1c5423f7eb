#pragma once

#include <atomic>
#include <ostream>

#include "cli/CtlOptions.h"
#include "device/HidBackend.h"

// Runs one parsed tk318ctl command on the backend's readers and returns the exit code.
// nStopSignal holds the number of a stop signal once one came (0 until then): it ends
// monitor with 0, as its way to stop, and set and baud within one read with 128 + the
// number, printing no more; watch ends with 0 once its readers in progress are done.
// fdStopWake, when not -1, becomes readable once a stop signal came: it wakes watch's wait.
int RunCtlCommand(const CCtlOptions& options, HidBackend& backend, std::ostream& out,
                  std::ostream& err, const std::atomic<int>& nStopSignal, int fdStopWake = -1);
