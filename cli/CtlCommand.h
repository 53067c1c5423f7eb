#pragma once

#include <atomic>
#include <ostream>

#include "cli/CtlOptions.h"
#include "device/HidBackend.h"

// Runs one parsed tk318ctl command on the backend's readers and returns the exit code.
// bStop ends monitor (the SIGINT flag); the other commands end by themselves.
int RunCtlCommand(const CCtlOptions& options, HidBackend& backend, std::ostream& out,
                  std::ostream& err, const std::atomic<bool>& bStop);
