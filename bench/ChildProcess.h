#pragma once

#include <chrono>
#include <string>
#include <vector>

// One run of a program as a child process, with a probe preloaded into it (ProbeReport.h).
struct CChildRun {
    bool bOk = false;     // it ended, or was ended by its probe, within the time allowed
    int nExitStatus = -1; // its exit status, when it exited
    double dWallMs = 0;   // from the spawn to its end
    double dMarkMs = -1;  // from the spawn to the probe's mark, if it made one
    long nPeakKb = -1;    // its own peak resident memory, as its probe read it
    int nPid = -1;        // its process id, once spawned
};

// Runs argv[0] with argv and the probe library preloaded (LD_PRELOAD), its output going to
// /dev/null and the probe's report read from a pipe. A child that has not ended within the
// timeout is killed.
CChildRun RunChild(const std::vector<std::string>& argv, const std::string& strProbe,
                   std::chrono::milliseconds timeout);
