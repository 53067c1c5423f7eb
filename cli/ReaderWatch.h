#pragma once

#include <atomic>
#include <ostream>

#include "cli/LoopWake.h"
#include "device/HidBackend.h"
#include "protocol/ReaderSettings.h"

struct CCtlOptions;

// Sends the settings, as set does, to every reader attached now and then to each one as it is
// plugged in, told by the backend's watch; each reader is opened by the node that came, with no new
// enumeration, and tried once until it is plugged in again. A node that the backend says is not
// settled yet is not tried until the watch hears of it. A refusal is judged by the node as it is
// then: one that the node no longer shows (its rules applied meanwhile) is tried again at once; one
// that stands is tried again when the watch next hears of the node, and while the backend's device
// manager is busy its line is held back until that try, or until the manager is idle and a try
// then. Every reader is told at once, each on a thread of its own. Prints one line per reader as
// its outcome is known: the local time, the node, the serial number and the outcome (--json: one
// object per line), flushed at once. A stop signal in nStopSignal ends it with 0 once the readers
// in progress are done or have timed out; pStopWake, when given, is raised then, waking the
// wait for readers. With --once it ends after the first reader, with that reader's exit code;
// with 5 once stdout cannot be written.
int WatchReaders(const CCtlOptions& options, const ReaderSettings& settings, HidBackend& backend,
                 std::ostream& out, std::ostream& err, const std::atomic<int>& nStopSignal,
                 const CLoopWake* pStopWake);
