#pragma once

#include <atomic>
#include <ostream>

#include "device/HidBackend.h"
#include "protocol/ReaderSettings.h"

struct CCtlOptions;

// Sends the settings, as set does, to every reader attached now and then to each one as it is
// plugged in, told by the backend's watch; each reader is opened by the node that came, and
// tried once until it is plugged in again. Prints one line per reader: the local time, the
// node, the serial number and the outcome (--json: one object per line), flushed at once.
// A stop signal in nStopSignal ends it with 0 once the reader in progress is done or has
// timed out; fdStopWake, when not -1, becomes readable then, waking the wait for readers.
// With --once it ends after the first reader, with that reader's exit code; with 5 once
// stdout cannot be written.
int WatchReaders(const CCtlOptions& options, const ReaderSettings& settings, HidBackend& backend,
                 std::ostream& out, std::ostream& err, const std::atomic<int>& nStopSignal,
                 int fdStopWake);
