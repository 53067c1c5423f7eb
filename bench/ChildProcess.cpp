/*
 * Runs a program once with a probe library preloaded and times it from the spawn to its end.
 * RunChild gives the child the write end of a pipe as PROBE_FD, reads the one report line from it
 * and then waits for the child to end. Both waits share one deadline, so time spent on the report
 * is taken from the time left for the exit. A run is good only if both succeed.
 */
#include "bench/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/ProbeReport.h"

extern char** environ;

namespace {
// The pointers lead into the strings themselves, so the vector passed in must outlive the result
// and stay unchanged. The null at the end is how posix_spawn finds the end of argv and of the
// environment.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& str : strings)
        pointers.push_back(str.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the probe preloaded, in place of any other preload.
std::vector<std::string> ProbedEnvironment(const std::string& strProbe) {
    const std::string_view preload = "LD_PRELOAD=";
    std::vector<std::string> env;
    for (char** ppVar = environ; *ppVar; ++ppVar)
        if (std::string_view(*ppVar).substr(0, preload.size()) != preload)
            env.emplace_back(*ppVar);
    env.push_back(std::string(preload) + strProbe);
    return env;
}

// The probe's report line, once the child has written it; false when the child closed the
// pipe without one or the deadline passed.
bool ReadProbeReport(int fd, long long deadlineNs, long long& nMarkNs, long& nPeakKb) {
    std::string strLine;
    // A pipe may deliver the line in pieces, so chunks are joined until the newline is there.
    while (strLine.find('\n') == std::string::npos) {
        // Rounded down to whole milliseconds: with 0.9 ms left this is 0, and the read gives up
        // without calling poll.
        const long long remainingMs = (deadlineNs - MonotonicNs()) / 1000000;
        pollfd pipe{fd, POLLIN, 0};
        if (remainingMs <= 0 || poll(&pipe, 1, static_cast<int>(remainingMs)) <= 0)
            return false;
        char chunk[64];
        const ssize_t nRead = read(fd, chunk, sizeof chunk);
        if (nRead <= 0)
            return false;
        strLine.append(chunk, static_cast<size_t>(nRead));
    }
    return std::sscanf(strLine.c_str(), "%lld %ld", &nMarkNs, &nPeakKb) == 2;
}

// Waits for the child until the deadline, then kills it; true when it ended by itself.
bool WaitForChild(pid_t pid, long long deadlineNs, int& status) {
    while (MonotonicNs() < deadlineNs) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return true;
        if (ended < 0 && errno != EINTR)
            return false;
        // The child is looked at about every half millisecond, so the end time taken by the caller
        // can lag the real end by about that much.
        usleep(500);
    }
    kill(pid, SIGKILL);
    // Reaps the killed child, so that it does not stay behind as a zombie.
    waitpid(pid, &status, 0);
    return false;
}
} // namespace

CChildRun RunChild(const std::vector<std::string>& argv, const std::string& strProbe,
                   std::chrono::milliseconds timeout) {
    CChildRun run;
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ProbedEnvironment(strProbe);
    int reportPipe[2] = {-1, -1};
    // Close-on-exec keeps the pipe's original descriptors out of the program started; the copy
    // that dup2 makes under PROBE_FD does not inherit the flag.
    if (pipe2(reportPipe, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, reportPipe[1], PROBE_FD);

    std::vector<char*> argPointers = CStrings(args);
    std::vector<char*> envPointers = CStrings(env);
    const long long startNs = MonotonicNs();
    const long long deadlineNs = startNs + timeout.count() * 1000000LL;
    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                                       envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    // Must be closed before the report is read: while this process holds a write end, a child that
    // ends without reporting gives no end of file, and the read would last until the deadline.
    close(reportPipe[1]);
    if (spawnError != 0) {
        close(reportPipe[0]);
        return run;
    }
    run.nPid = pid;

    long long nMarkNs = -1;
    const bool bReported = ReadProbeReport(reportPipe[0], deadlineNs, nMarkNs, run.nPeakKb);
    close(reportPipe[0]);
    int status = 0;
    const bool bEnded = WaitForChild(pid, deadlineNs, status);
    const long long endNs = MonotonicNs();

    run.bOk = bEnded && bReported;
    // A child ended by a signal, as by the SIGKILL at the deadline, has no exit code and gets -1.
    run.nExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.dWallMs = static_cast<double>(endNs - startNs) / 1e6;
    // A probe that only reports the program's end sends -1 as its mark, which leaves dMarkMs at
    // its own -1.
    if (nMarkNs > 0)
        run.dMarkMs = static_cast<double>(nMarkNs - startNs) / 1e6;
    return run;
}
