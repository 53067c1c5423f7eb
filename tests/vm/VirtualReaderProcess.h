#pragma once

#include <string>
#include <vector>

#include <csignal>

#include <sys/types.h>

// One tk318-virtual-reader run as a child process, its output kept in a file. Stopping it
// sends SIGTERM, on which the reader unplugs itself, as a user's Ctrl+C would.
class CVirtualReaderProcess {
public:
    CVirtualReaderProcess(const std::string& strProgram, std::vector<std::string> astrOptions);
    ~CVirtualReaderProcess();
    CVirtualReaderProcess(const CVirtualReaderProcess&) = delete;
    CVirtualReaderProcess& operator=(const CVirtualReaderProcess&) = delete;

    bool Start();
    // The reader's exit status, or -1 when it had to be killed or was not running. SIGKILL
    // stands for a reader that ends without unplugging itself.
    int Stop(int nSignal = SIGTERM);
    // What the reader printed so far.
    std::string Output() const;
    const std::string& OutputPath() const { return m_strOutputPath; }

private:
    std::vector<std::string> m_astrArguments;
    std::string m_strOutputPath;
    pid_t m_pid = -1;
};
