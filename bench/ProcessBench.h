#pragma once

#include <string>

#include "bench/BenchTable.h"

// The programs the benchmark starts as processes of their own.
struct CBenchPrograms {
    std::string strConfig;      // tk318-config
    std::string strFloorDialog; // the minimal Qt dialog
    std::string strPlainDialog; // tk318-config's window written plainly in Qt
    std::string strStartProbe;  // the probe that marks "shown and idle" (StartProbe.cpp)
    std::string strExitProbe;   // the probe that reports the peak memory at exit (ExitProbe.cpp)
    std::string strCtl;         // tk318ctl
    std::string strValgrind;    // valgrind, to count instructions; empty when not installed
};

// tk318-config from exec to its dialog shown and idle, and its peak memory then, each against
// the same window written plainly in Qt and against the minimal Qt dialog, the three started
// the same way, in turn.
void BenchStartup(const CBenchPrograms& programs, int nRuns, CBenchTable& table);

// The same start counted in instructions (callgrind, every thread of the process), which the
// machine's other work does not change as it does the wall clock.
void BenchStartInstructions(const CBenchPrograms& programs, int nRuns, CBenchTable& table);

// `tk318ctl --emulate set` as a whole process, against `tk318ctl --help`.
void BenchCtlSet(const CBenchPrograms& programs, int nRuns, CBenchTable& table);
