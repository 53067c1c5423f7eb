#pragma once
// Key files and settings files in a folder of the test's own, made with the modes that the
// tests judge, and standard input as a pipe.

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/TempFolder.h"
#include "tests/cli/CtlCommandFixture.h"

// Standard input taken from fd (which it then owns) while the object lives.
class CRedirectedStdin {
public:
    explicit CRedirectedStdin(int fd) : m_nSaved(dup(STDIN_FILENO)) {
        EXPECT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
        close(fd);
    }
    ~CRedirectedStdin() {
        dup2(m_nSaved, STDIN_FILENO);
        close(m_nSaved);
    }

    // The read end of a pipe that holds text and is closed for writing.
    static int PipeOf(const std::string& text) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
        return fds[0];
    }

private:
    const int m_nSaved;
};

// Key files in a directory of the test's own.
class CtlKeyFileTest : public CtlCommandTest {
protected:
    std::string WriteKeyFile(const std::string& strName, const std::string& text,
                             mode_t mode = 0600) {
        const std::string strPath = m_strDir + "/" + strName;
        const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        EXPECT_GE(fd, 0) << strPath;
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        EXPECT_EQ(chmod(strPath.c_str(), mode), 0); // whatever the umask took away
        return strPath;
    }

    const CTempFolder m_folder{"tk318ctl-keys-"};
    const std::string m_strDir = m_folder.Path().string();
};

// Settings files beside the key files, in the same directory of the test's own.
class CtlSettingsFileTest : public CtlKeyFileTest {
protected:
    // What set sends to a new reader with these arguments.
    Bytes SentBy(const std::vector<std::string>& args) {
        const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE) << run.strErr;
        const std::vector<Bytes> written = Written(id, Channel::Interrupt);
        m_backend.Detach(id);
        return written.size() == 1 ? written.front() : Bytes{};
    }
};
