// Preloaded (LD_PRELOAD) into a program the benchmark times to its end: reports its peak memory
// as it exits (ProbeReport.h). Plain C++, so that it adds no library to the program.
#include "bench/ProbeReport.h"

namespace {
[[gnu::destructor]] void ReportAtExit() {
    WriteProbeReport(-1);
}
} // namespace
