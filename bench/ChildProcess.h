#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "bench/StartProbe.h"

// One run of a program as a child process, as the kernel accounted for it.
struct CChildRun {
    bool bOk = false;     // it ran to its end (or to the probe's mark) within the time allowed
    int nExitStatus = -1; // its exit status, when it exited
    double dWallMs = 0;   // from the spawn to its end
    double dMarkMs = -1;  // from the spawn to the mark the start probe wrote, if one did
    long nMaxRssKb = 0;   // its peak resident memory
};

// Runs argv[0] with argv, and with the given variables added to this process's environment;
// its output goes to /dev/null. With bMark, a pipe is its START_PROBE_FD and the first line
// read from it is the mark. A child that has not ended within the timeout is killed.
CChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   bool bMark, std::chrono::milliseconds timeout);
