#pragma once

#include "bench/BenchTable.h"

// The dialog's own timings on the emulated reader, in this process.

// A Set: click to the report written, and the acknowledgement read to the success box on the
// screen, each against the designed pacing of ten 10 ms steps, timed in the same run.
void BenchSetSequence(int nRuns, CBenchTable& table);

// The reader thread while connected and idle, then with a device that fails every read at once.
void BenchReaderThread(CBenchTable& table);

// From the dialog's close, and from the unplug, to the reader thread gone, at random moments
// of the read in progress.
void BenchStopLatency(int nRuns, CBenchTable& table);
