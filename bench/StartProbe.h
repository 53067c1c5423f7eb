#pragma once

#include <ctime>

// What the start probe (StartProbe.cpp) and the benchmark that reads it agree on: the file
// descriptor of the mark, and the clock it is written in.
constexpr int START_PROBE_FD = 3;

// CLOCK_MONOTONIC in nanoseconds: one clock for every process of the machine.
inline long long MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
