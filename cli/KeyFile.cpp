#include "cli/KeyFile.h"

#include <string_view>

#include "protocol/SecretMemory.h"

namespace {
constexpr size_t MAX_KEY_FILE_BYTES = 4096;
constexpr std::string_view BLANKS = " \t\r\v\f";
constexpr const char* KEY_FILE_OPTION = "--key-file";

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

bool OthersCanChange(const CFileAccess& access) {
    return access.bRegular && access.bOthersCanChange;
}

// Who may read or change the key in the file: a refusal where another user owns it and watch
// runs unattended, else a warning of all that is wrong.
CKeyFileRead JudgeKeyAccess(const std::string& strPath, const CSecretFile& file, bool bUnattended) {
    if (const std::string strOwner = DescribeKeyOwner(strPath, file.access);
        bUnattended && !strOwner.empty())
        return Refuse(strPath, true, DescribeWatchOwnerRule() + ": " + strOwner);
    const std::string strProblems = DescribeKeyAccess(strPath, file.access);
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

bool OthersCanReadKey(const std::string& strPath, const CFileAccess& access) {
    return access.bRegular &&
           (access.bOthersCanRead || (access.bGroupCanRead && !IsCredential(strPath)));
}

std::string DescribeOpenKey(const std::string& strPath, const CFileAccess& access) {
    const bool bRead = OthersCanReadKey(strPath, access);
    const bool bChange = OthersCanChange(access);
    if (!bRead && !bChange)
        return {};
    return access.strGrant + " lets other users " +
           (bRead && bChange ? "read and change the key"
            : bRead          ? "read the key"
                             : "change the key") +
           "; " + DescribeAccessRemedy(strPath, bRead, bChange);
}

std::string DescribeChangeableSettings(const std::string& strPath, const CFileAccess& access) {
    if (!OthersCanChange(access))
        return {};
    return access.strGrant +
           " lets other users change the settings, the key-file and the allow-lists among "
           "them; " +
           DescribeAccessRemedy(strPath, false, true);
}

std::string DescribeKeyOwner(const std::string& strPath, const CFileAccess& access) {
    if (access.strOwner.empty())
        return {};
    return "owned by " + access.strOwner + ", who can read and change the key; " +
           DescribeOwnerRemedy(strPath);
}

std::string DescribeKeyAccess(const std::string& strPath, const CFileAccess& access) {
    const std::string strOpen = DescribeOpenKey(strPath, access);
    const std::string strOwner = DescribeKeyOwner(strPath, access);
    return strOpen.empty() || strOwner.empty() ? strOpen + strOwner : strOpen + "; " + strOwner;
}

std::string DescribeWatchOwnerRule() {
    return std::string("watch takes the key only from a file that ") + ACCEPTED_OWNERS + " own";
}

std::string DescribeRefusedSettingsKey(const std::string& strPath, const CFileAccess& access) {
    // Unattended, a key that others can read, or that another user can change whatever the
    // access, is not sent to any reader.
    if (OthersCanReadKey(strPath, access))
        return "watch takes the key only from a file that only its owner can read: " +
               DescribeOpenKey(strPath, access);
    if (const std::string strOwner = DescribeKeyOwner(strPath, access); !strOwner.empty())
        return DescribeWatchOwnerRule() + ": " + strOwner;
    return {};
}

CKeyFileRead ReadKeyFile(const std::string& strPath, bool bUnattended) {
    if (strPath == "-" && IsStandardInputTerminal())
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
    // The credential's source is elsewhere, encrypted by systemd-creds for one.
    if (strPath == "-" || IsMissingFile(strPath))
        return {};
    CSecretFile file = ReadSecretFile(strPath, MAX_KEY_FILE_BYTES);
    WipeText(file.strText);
    if (!file.strError.empty())
        return Refuse(strPath, file.bOpened, file.strError);
    return JudgeKeyAccess(strPath, file, true);
}
