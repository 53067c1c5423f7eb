#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

// What a probe preloaded into a started program reports to the benchmark, on the file
// descriptor the benchmark gave it: one line, "<mark> <peak>". The mark is the CLOCK_MONOTONIC
// time of "shown and idle" in nanoseconds (-1 for a program that is only timed to its end);
// the peak is the program's own peak resident memory since its exec, in KiB. The kernel's
// rusage would not do: a child spawned with vfork semantics counts its parent's memory too.
constexpr int PROBE_FD = 3;

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the machine.
inline long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// VmHWM of this process, in KiB; -1 when it cannot be read.
inline long PeakResidentKb() {
    std::FILE* pStatus = std::fopen("/proc/self/status", "r");
    if (!pStatus)
        return -1;
    long nKb = -1;
    char line[256];
    while (nKb < 0 && std::fgets(line, sizeof line, pStatus))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            nKb = std::strtol(line + 6, nullptr, 10);
    std::fclose(pStatus);
    return nKb;
}

inline void WriteProbeReport(long long nMarkNs) {
    char text[64];
    const int nLength = std::snprintf(text, sizeof text, "%lld %ld\n", nMarkNs, PeakResidentKb());
    if (write(PROBE_FD, text, static_cast<size_t>(nLength)) != nLength)
        _exit(2);
}
