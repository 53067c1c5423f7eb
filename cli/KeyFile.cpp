#include "cli/KeyFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "protocol/SecretMemory.h"

namespace {
constexpr size_t MAX_KEY_FILE_BYTES = 4096;
constexpr std::string_view BLANKS = " \t\r\v\f";
constexpr const char* KEY_FILE_OPTION = "--key-file";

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

// bStdin: standard input, which may be a pipe.
void ReadOpened(int fd, bool bStdin, size_t nMaxBytes, CSecretFile& file) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        file.strError = std::strerror(errno);
        return;
    }
    file.nMode = status.st_mode;
    file.nOwner = status.st_uid;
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

CKeyFileRead Refuse(const std::string& strPath, bool bShowPath, const std::string& strWhy) {
    return {std::nullopt,
            std::string(KEY_FILE_OPTION) + (bShowPath ? " " + strPath : "") + ": " + strWhy,
            {}};
}

// The one line that is not blank, trimmed; otherwise why there is no such line.
std::string FindKeyLine(std::string_view text, std::string_view& line) {
    bool bFound = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view current = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const size_t first = current.find_first_not_of(BLANKS);
        if (first == std::string_view::npos)
            continue;
        if (bFound)
            return "holds more than one line; a key file holds one line of up to 12 hex digits";
        line = current.substr(first, current.find_last_not_of(BLANKS) - first + 1);
        bFound = true;
    }
    return bFound ? std::string{} : "holds no key";
}

bool OthersCanChange(unsigned nMode) {
    return S_ISREG(nMode) && (nMode & (S_IWGRP | S_IWOTH)) != 0;
}

// "mode 0644"
std::string FormatMode(unsigned nMode) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", nMode & 07777);
    return std::string("mode ") + mode;
}

// Who may read or change the key in the file: a refusal where another user owns it and watch
// runs unattended, else a warning of all that is wrong.
CKeyFileRead JudgeKeyAccess(const std::string& strPath, const CSecretFile& file, bool bUnattended) {
    if (const std::string strOwner = DescribeKeyOwner(file.nOwner);
        bUnattended && !strOwner.empty())
        return Refuse(strPath, true, std::string(WATCH_OWNER_RULE) + ": " + strOwner);
    const std::string strProblems = DescribeKeyAccess(strPath, file.nMode, file.nOwner);
    return {std::nullopt,
            {},
            strProblems.empty()
                ? ""
                : std::string(KEY_FILE_OPTION) + " " + strPath + ": " + strProblems};
}

CKeyFileRead ParseKeyText(const std::string& strPath, const std::string& text) {
    if (text.empty())
        return Refuse(strPath, true, "is empty");
    std::string_view line;
    if (const std::string strError = FindKeyLine(text, line); !strError.empty())
        return Refuse(strPath, true, strError);
    CCardKeyText key = ParseCardKey(line);
    const CWipeOnExit wipeKey([&key] { WipeCardKey(key); });
    if (!key.abKey)
        return Refuse(strPath, true, key.strError);
    return {key.abKey, {}, {}};
}
} // namespace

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

bool IsCredential(const std::string& strPath) {
    const char* pszDirectory = std::getenv("CREDENTIALS_DIRECTORY");
    if (!pszDirectory || *pszDirectory != '/')
        return false;
    const std::filesystem::path directory =
        std::filesystem::path(pszDirectory).lexically_normal() / "";
    const std::filesystem::path file = std::filesystem::path(strPath).lexically_normal();
    return file.is_absolute() && file.has_filename() && (file.parent_path() / "") == directory;
}

bool OthersCanReadKey(const std::string& strPath, unsigned nMode) {
    const unsigned nReaders = IsCredential(strPath) ? S_IROTH : (S_IRGRP | S_IROTH);
    return S_ISREG(nMode) && (nMode & nReaders) != 0;
}

std::string DescribeOpenKey(const std::string& strPath, unsigned nMode) {
    const bool bRead = OthersCanReadKey(strPath, nMode);
    const bool bWrite = OthersCanChange(nMode);
    if (!bRead && !bWrite)
        return {};
    return FormatMode(nMode) + " lets other users " +
           (bRead && bWrite ? "read and change the key; chmod go-rw"
            : bRead         ? "read the key; chmod go-r"
                            : "change the key; chmod go-w") +
           " the file";
}

std::string DescribeChangeableSettings(unsigned nMode) {
    if (!OthersCanChange(nMode))
        return {};
    return FormatMode(nMode) +
           " lets other users change the settings, the key-file and the allow-lists among "
           "them; chmod go-w the file";
}

std::string DescribeKeyOwner(unsigned nOwner) {
    if (nOwner == 0 || nOwner == ::geteuid())
        return {};
    std::string strOwner = "uid " + std::to_string(nOwner);
    struct passwd entry {};
    struct passwd* pEntry = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(nOwner, &entry, buffer.data(), buffer.size(), &pEntry) == 0 && pEntry)
        strOwner += std::string(" (") + pEntry->pw_name + ")";
    return "owned by " + strOwner + ", who can read and change the key; chown it to you or root";
}

std::string DescribeKeyAccess(const std::string& strPath, unsigned nMode, unsigned nOwner) {
    const std::string strOpen = DescribeOpenKey(strPath, nMode);
    const std::string strOwner = DescribeKeyOwner(nOwner);
    return strOpen.empty() || strOwner.empty() ? strOpen + strOwner : strOpen + "; " + strOwner;
}

CKeyFileRead ReadKeyFile(const std::string& strPath, bool bUnattended) {
    if (strPath == "-" && ::isatty(STDIN_FILENO))
        return Refuse(strPath, true,
                      "standard input is a terminal, where the key would show; pipe it in or "
                      "name a file");
    CSecretFile file = ReadSecretFile(strPath, MAX_KEY_FILE_BYTES);
    if (!file.strError.empty())
        return Refuse(strPath, file.bOpened, file.strError);
    if (file.bTooLong)
        return Refuse(strPath, true,
                      "is longer than " + std::to_string(MAX_KEY_FILE_BYTES) +
                          " bytes; a key file holds one line");
    CKeyFileRead key = ParseKeyText(strPath, file.strText);
    WipeText(file.strText);
    if (!key.abKey || strPath == "-")
        return key;
    CKeyFileRead judged = JudgeKeyAccess(strPath, file, bUnattended);
    if (judged.strError.empty())
        judged.abKey = key.abKey;
    WipeCardKey(*key.abKey);
    return judged;
}

CKeyFileRead JudgeKeyFileSource(const std::string& strPath) {
    struct stat status {};
    // The credential's source is elsewhere, encrypted by systemd-creds for one.
    if (strPath == "-" || (::stat(strPath.c_str(), &status) != 0 && errno == ENOENT))
        return {};
    CSecretFile file = ReadSecretFile(strPath, MAX_KEY_FILE_BYTES);
    WipeText(file.strText);
    if (!file.strError.empty())
        return Refuse(strPath, file.bOpened, file.strError);
    return JudgeKeyAccess(strPath, file, true);
}
