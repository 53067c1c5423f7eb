#include "bench/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
std::vector<char*> CStrings(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& str : strings)
        pointers.push_back(str.data());
    pointers.push_back(nullptr);
    return pointers;
}

// This process's environment with the given NAME=value entries in place of any of the same name.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** ppVar = environ; *ppVar; ++ppVar) {
        const std::string_view var = *ppVar;
        const auto sameName = [&var](const std::string& strExtra) {
            return var.substr(0, var.find('=') + 1) == strExtra.substr(0, strExtra.find('=') + 1);
        };
        if (std::none_of(extraEnv.begin(), extraEnv.end(), sameName))
            env.emplace_back(var);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return env;
}

// Reads the mark line, or nothing once the child has closed the pipe or the deadline passed.
long long ReadMark(int fd, long long deadlineNs) {
    std::string strLine;
    for (;;) {
        const long long remainingMs = (deadlineNs - MonotonicNs()) / 1000000;
        pollfd pipe{fd, POLLIN, 0};
        if (remainingMs <= 0 || poll(&pipe, 1, static_cast<int>(remainingMs)) <= 0)
            return -1;
        char chunk[64];
        const ssize_t nRead = read(fd, chunk, sizeof chunk);
        if (nRead <= 0)
            return -1;
        strLine.append(chunk, static_cast<size_t>(nRead));
        if (strLine.find('\n') != std::string::npos)
            return std::strtoll(strLine.c_str(), nullptr, 10);
    }
}

// Waits for the child until the deadline, then kills it; true when it ended by itself.
bool WaitForChild(pid_t pid, long long deadlineNs, int& status, rusage& usage) {
    while (MonotonicNs() < deadlineNs) {
        const pid_t ended = wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid)
            return true;
        if (ended < 0 && errno != EINTR)
            return false;
        usleep(500);
    }
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    return false;
}
} // namespace

CChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   bool bMark, std::chrono::milliseconds timeout) {
    CChildRun run;
    std::vector<std::string> args = argv;
    std::vector<std::string> env = MergedEnvironment(extraEnv);

    int markPipe[2] = {-1, -1};
    if (bMark && pipe2(markPipe, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (bMark)
        posix_spawn_file_actions_adddup2(&actions, markPipe[1], START_PROBE_FD);

    std::vector<char*> argPointers = CStrings(args);
    std::vector<char*> envPointers = CStrings(env);
    const long long startNs = MonotonicNs();
    const long long deadlineNs = startNs + timeout.count() * 1000000LL;
    pid_t pid = -1;
    const int spawnError = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argPointers.data(),
                                       envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    if (bMark)
        close(markPipe[1]);
    if (spawnError != 0) {
        if (bMark)
            close(markPipe[0]);
        return run;
    }

    long long markNs = -1;
    if (bMark) {
        markNs = ReadMark(markPipe[0], deadlineNs);
        close(markPipe[0]);
    }
    int status = 0;
    rusage usage{};
    const bool bEnded = WaitForChild(pid, deadlineNs, status, usage);
    const long long endNs = MonotonicNs();

    run.bOk = bEnded && (!bMark || markNs > 0);
    run.nExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.dWallMs = static_cast<double>(endNs - startNs) / 1e6;
    if (markNs > 0)
        run.dMarkMs = static_cast<double>(markNs - startNs) / 1e6;
    run.nMaxRssKb = usage.ru_maxrss;
    return run;
}
