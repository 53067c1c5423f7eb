/*
 * Runs a program as a child process with stdout and stderr going to one temporary file, and ends
 * it again after a bounded wait. Start spawns it, Stop signals and reaps it, and the destructor
 * calls Stop so that the child does not outlive its object. Output rereads the file from the
 * beginning at each call, so it works both while the child runs and after it has ended.
 */
#include "tests/vm/VirtualReaderProcess.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr auto STOP_TIMEOUT = std::chrono::seconds(5);
constexpr auto STOP_POLL_INTERVAL = std::chrono::milliseconds(10);

std::string NextOutputPath() {
    static int s_nReaders = 0;
    const std::string strName = "tk318-virtual-reader-" + std::to_string(getpid()) + "-" +
                                std::to_string(++s_nReaders) + ".log";
    return (std::filesystem::temp_directory_path() / strName).string();
}
} // namespace

CVirtualReaderProcess::CVirtualReaderProcess(const std::string& strProgram,
                                             std::vector<std::string> astrOptions)
    : m_strOutputPath(NextOutputPath()) {
    m_astrArguments.push_back(strProgram);
    m_astrArguments.insert(m_astrArguments.end(), astrOptions.begin(), astrOptions.end());
}

CVirtualReaderProcess::~CVirtualReaderProcess() {
    Stop();
}

bool CVirtualReaderProcess::Start() {
    // These pointers refer into m_astrArguments, and posix_spawn needs the list to end with a null
    // pointer.
    std::vector<char*> apszArguments;
    for (std::string& strArgument : m_astrArguments)
        apszArguments.push_back(strArgument.data());
    apszArguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_strOutputPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Must follow the open: stderr then shares the file and its write position, instead of the
    // stdout inherited from the parent.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // posix_spawn returns its error number directly. After a failure m_pid has no defined value,
    // so it is reset below to keep Stop from signalling a stray process.
    const int nError =
        posix_spawn(&m_pid, apszArguments[0], &actions, nullptr, apszArguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0)
        m_pid = -1;
    return nError == 0;
}

int CVirtualReaderProcess::Stop(int nSignal) {
    if (m_pid < 0)
        return -1;
    kill(m_pid, nSignal);
    const auto deadline = std::chrono::steady_clock::now() + STOP_TIMEOUT;
    int nStatus = 0;
    pid_t nDone = 0;
    while ((nDone = waitpid(m_pid, &nStatus, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(STOP_POLL_INTERVAL);
    if (nDone == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &nStatus, 0);
    }
    m_pid = -1;
    // nDone is still 0 after the SIGKILL path, so a child that had to be killed gives -1, as does
    // one ended by a signal.
    return nDone > 0 && WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
}

std::string CVirtualReaderProcess::Output() const {
    std::ifstream file(m_strOutputPath);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
