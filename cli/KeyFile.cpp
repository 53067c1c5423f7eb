#include "cli/KeyFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t MAX_KEY_FILE_BYTES = 4096;
constexpr std::string_view BLANKS = " \t\r\v\f";

std::string NameOf(const std::string& strPath) {
    return "--key-file " + strPath;
}

CKeyFileRead Refuse(const std::string& strPath, const std::string& strWhy) {
    return {std::nullopt, NameOf(strPath) + ": " + strWhy, {}};
}

// Whole file up to one byte past the limit, so that a longer one shows; false on an error.
bool ReadAtMost(int fd, std::string& text) {
    text.resize(MAX_KEY_FILE_BYTES + 1);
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

CKeyFileRead ReadKeyFrom(int fd, const std::string& strPath) {
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return Refuse(strPath, std::strerror(errno));
    if (S_ISDIR(status.st_mode))
        return Refuse(strPath, "is a directory");

    const std::string strWarning =
        strPath == "-" ? std::string() : WarnOfReadableKey(NameOf(strPath), status.st_mode);

    std::string text;
    if (!ReadAtMost(fd, text))
        return Refuse(strPath, std::strerror(errno));
    if (text.size() > MAX_KEY_FILE_BYTES)
        return Refuse(strPath, "is longer than " + std::to_string(MAX_KEY_FILE_BYTES) +
                                   " bytes; a key file holds one line");
    if (text.empty())
        return Refuse(strPath, "is empty");
    std::string_view line;
    if (const std::string strError = FindKeyLine(text, line); !strError.empty())
        return Refuse(strPath, strError);
    const CCardKeyText key = ParseCardKey(line);
    if (!key.abKey)
        return Refuse(strPath, key.strError);
    return {key.abKey, {}, strWarning};
}
} // namespace

std::string WarnOfReadableKey(const std::string& strName, unsigned nMode) {
    if (!S_ISREG(nMode) || (nMode & (S_IRGRP | S_IROTH)) == 0)
        return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", nMode & 07777);
    return strName + ": mode " + mode + " lets other users read the key; chmod go-r the file";
}

CKeyFileRead ReadKeyFile(const std::string& strPath) {
    if (strPath == "-") {
        if (::isatty(STDIN_FILENO))
            return Refuse(strPath, "standard input is a terminal, where the key would show; "
                                   "pipe it in or name a file");
        return ReadKeyFrom(STDIN_FILENO, strPath);
    }
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return Refuse(strPath, std::strerror(errno));
    CKeyFileRead key = ReadKeyFrom(fd, strPath);
    ::close(fd);
    return key;
}
