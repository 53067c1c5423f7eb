#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/SecretFile.h"
#include "protocol/SecretMemory.h"

namespace {
// Whole file up to one byte past the limit, so that a longer one shows; false on an error.
bool ReadAtMost(int fd, std::string& text, size_t nMaxBytes) {
    text.resize(nMaxBytes + 1);
    size_t nRead = 0;
    while (nRead < text.size()) {
        const ssize_t count = ::read(fd, text.data() + nRead, text.size() - nRead);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        nRead += static_cast<size_t>(count);
    }
    text.resize(nRead);
    return true;
}

// Another user's uid, with the name the user database gives it.
std::string DescribeOtherOwner(uid_t nOwner) {
    if (nOwner == 0 || nOwner == ::geteuid())
        return {};
    std::string strOwner = "uid " + std::to_string(nOwner);
    struct passwd entry {};
    struct passwd* pEntry = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(nOwner, &entry, buffer.data(), buffer.size(), &pEntry) == 0 && pEntry)
        strOwner += std::string(" (") + pEntry->pw_name + ")";
    return strOwner;
}

CFileAccess DescribeAccess(const struct stat& status) {
    char szMode[8];
    std::snprintf(szMode, sizeof szMode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return {S_ISREG(status.st_mode),         (status.st_mode & S_IRGRP) != 0,
            (status.st_mode & S_IROTH) != 0, (status.st_mode & (S_IWGRP | S_IWOTH)) != 0,
            std::string("mode ") + szMode,   DescribeOtherOwner(status.st_uid)};
}

// bStdin: standard input, which may be a pipe.
void ReadOpened(int fd, bool bStdin, size_t nMaxBytes, CSecretFile& file) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        file.strError = std::strerror(errno);
        return;
    }
    file.access = DescribeAccess(status);
    if (S_ISDIR(status.st_mode)) {
        file.strError = "is a directory";
        return;
    }
    if (!S_ISREG(status.st_mode) && !bStdin) {
        file.strError = "is not a regular file (a FIFO, a device or a socket)";
        return;
    }
    // Opened without waiting for a writer; a regular file reads on as any other.
    if (const int nFlags = ::fcntl(fd, F_GETFL);
        nFlags >= 0 && !bStdin && (nFlags & O_NONBLOCK) != 0)
        ::fcntl(fd, F_SETFL, nFlags & ~O_NONBLOCK);
    if (!ReadAtMost(fd, file.strText, nMaxBytes)) {
        file.strError = std::strerror(errno);
        WipeText(file.strText);
    } else if (file.strText.size() > nMaxBytes) {
        file.bTooLong = true;
        WipeText(file.strText);
    }
}
} // namespace

const char* const ACCEPTED_OWNERS = "you or root";

CSecretFile ReadSecretFile(const std::string& strPath, size_t nMaxBytes) {
    CSecretFile file;
    if (strPath == "-") {
        file.bOpened = true;
        ReadOpened(STDIN_FILENO, true, nMaxBytes, file);
        return file;
    }
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        file.strError = std::strerror(errno);
        return file;
    }
    file.bOpened = true;
    ReadOpened(fd, false, nMaxBytes, file);
    ::close(fd);
    return file;
}

bool IsStandardInputTerminal() {
    return ::isatty(STDIN_FILENO);
}

bool IsMissingFile(const std::string& strPath) {
    struct stat status {};
    return ::stat(strPath.c_str(), &status) != 0 && errno == ENOENT;
}

bool IsCredential(const std::string& strPath) {
    const char* pszDirectory = std::getenv("CREDENTIALS_DIRECTORY");
    if (!pszDirectory || *pszDirectory != '/')
        return false;
    const std::filesystem::path directory =
        std::filesystem::path(pszDirectory).lexically_normal() / "";
    const std::filesystem::path file = std::filesystem::path(strPath).lexically_normal();
    return file.is_absolute() && file.has_filename() && (file.parent_path() / "") == directory;
}

std::string DescribeAccessRemedy(const std::string& /*strPath*/, bool bRead, bool bChange) {
    return std::string("chmod go-") + (bRead ? "r" : "") + (bChange ? "w" : "") + " the file";
}

std::string DescribeOwnerRemedy(const std::string& /*strPath*/) {
    return std::string("chown it to ") + ACCEPTED_OWNERS;
}
