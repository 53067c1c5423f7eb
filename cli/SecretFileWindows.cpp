#include <cctype>
#include <memory>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "cli/AccessList.h"
#include "cli/SecretFile.h"
#include "device/WindowsText.h"
#include "protocol/SecretMemory.h"

namespace {
// The system's words for an error, without the period and line break it ends them with.
std::string DescribeError(DWORD nError) {
    LPWSTR pszText = nullptr;
    const DWORD nChars = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, nError, 0, reinterpret_cast<LPWSTR>(&pszText), 0, nullptr);
    std::string strText = nChars ? NarrowText(pszText) : "error " + std::to_string(nError);
    LocalFree(pszText);
    while (!strText.empty() &&
           (strText.back() == '.' || std::isspace(static_cast<unsigned char>(strText.back()))))
        strText.pop_back();
    return strText;
}

struct CLocalFree {
    void operator()(void* pMemory) const { LocalFree(pMemory); }
};

// The user running tk318ctl, as its process token names it.
std::vector<BYTE> ReadUserSid() {
    HANDLE hToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken))
        return {};
    DWORD nSize = 0;
    GetTokenInformation(hToken, TokenUser, nullptr, 0, &nSize);
    std::vector<BYTE> tokenUser(nSize);
    std::vector<BYTE> sid;
    if (nSize && GetTokenInformation(hToken, TokenUser, tokenUser.data(), nSize, &nSize)) {
        PSID pSid = reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
        const auto* pBytes = static_cast<const BYTE*>(pSid);
        sid.assign(pBytes, pBytes + GetLengthSid(pSid));
    }
    CloseHandle(hToken);
    return sid;
}

std::string ReadUserSidText() {
    std::vector<BYTE> user = ReadUserSid();
    LPWSTR pszSid = nullptr;
    if (user.empty() || !ConvertSidToStringSidW(user.data(), &pszSid))
        return "%USERNAME%";
    // icacls's mark for a SID in place of a name.
    std::string strSid = std::string("*").append(NarrowText(pszSid));
    LocalFree(pszSid);
    return strSid;
}

// The file's owner and access list, through the handle its bytes are read from; false when
// the system does not tell them.
bool DescribeAccess(HANDLE hFile, CFileAccess& access, std::string& strError) {
    PSID pOwner = nullptr;
    PACL pDacl = nullptr;
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    const DWORD nError = GetSecurityInfo(hFile, SE_FILE_OBJECT,
                                         OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                         &pOwner, nullptr, &pDacl, nullptr, &pDescriptor);
    if (nError != ERROR_SUCCESS) {
        strError = "its access list cannot be read: " + DescribeError(nError);
        return false;
    }
    const std::unique_ptr<void, CLocalFree> descriptor(pDescriptor);
    const COthersAccess others = JudgeOthersAccess(pDacl);
    std::vector<BYTE> user = ReadUserSid();
    access.bOthersCanRead = others.bRead;
    access.bOthersCanChange = others.bChange;
    access.strGrant = "its access list";
    if (!IsAcceptedOwner(pOwner, user.empty() ? nullptr : user.data()))
        access.strOwner = DescribeAccount(pOwner);
    return true;
}

// Whole file up to one byte past the limit, so that a longer one shows; false on an error. A
// pipe whose writer is done ends the input.
bool ReadAtMost(HANDLE hFile, std::string& text, size_t nMaxBytes, DWORD& nError) {
    text.resize(nMaxBytes + 1);
    size_t nRead = 0;
    while (nRead < text.size()) {
        DWORD nCount = 0;
        if (!ReadFile(hFile, text.data() + nRead, static_cast<DWORD>(text.size() - nRead), &nCount,
                      nullptr)) {
            nError = GetLastError();
            if (nError == ERROR_BROKEN_PIPE)
                break;
            return false;
        }
        if (nCount == 0)
            break;
        nRead += nCount;
    }
    text.resize(nRead);
    return true;
}

// bStdin: standard input, which may be a pipe.
void ReadOpened(HANDLE hFile, bool bStdin, size_t nMaxBytes, CSecretFile& file) {
    BY_HANDLE_FILE_INFORMATION info{};
    const bool bDisk =
        GetFileType(hFile) == FILE_TYPE_DISK && GetFileInformationByHandle(hFile, &info);
    if (bDisk && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        file.strError = "is a directory";
        return;
    }
    if (!bDisk && !bStdin) {
        file.strError = "is not a regular file (a pipe, a console or a device)";
        return;
    }
    file.access.bRegular = bDisk;
    if (!bStdin && !DescribeAccess(hFile, file.access, file.strError))
        return;
    if (DWORD nError = 0; !ReadAtMost(hFile, file.strText, nMaxBytes, nError)) {
        file.strError = DescribeError(nError);
        WipeText(file.strText);
    } else if (file.strText.size() > nMaxBytes) {
        file.bTooLong = true;
        WipeText(file.strText);
    }
}
} // namespace

const char* const ACCEPTED_OWNERS = "you, Administrators or SYSTEM";

CSecretFile ReadSecretFile(const std::string& strPath, size_t nMaxBytes) {
    CSecretFile file;
    if (strPath == "-") {
        file.bOpened = true;
        const HANDLE hInput = GetStdHandle(STD_INPUT_HANDLE);
        if (hInput == INVALID_HANDLE_VALUE || !hInput)
            file.strError = "standard input is not open";
        else
            ReadOpened(hInput, true, nMaxBytes, file);
        return file;
    }
    // Others may read it meanwhile, but no one may change it. A directory opens only with
    // backup semantics, so that it is named as one.
    const HANDLE hFile = CreateFileW(WidenText(strPath).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) {
        file.strError = DescribeError(GetLastError());
        return file;
    }
    file.bOpened = true;
    ReadOpened(hFile, false, nMaxBytes, file);
    CloseHandle(hFile);
    return file;
}

// A console, not any character device: NUL is one too, and reads as an empty file.
bool IsStandardInputTerminal() {
    DWORD nMode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &nMode) != 0;
}

bool IsMissingFile(const std::string& strPath) {
    if (GetFileAttributesW(WidenText(strPath).c_str()) != INVALID_FILE_ATTRIBUTES)
        return false;
    const DWORD nError = GetLastError();
    return nError == ERROR_FILE_NOT_FOUND || nError == ERROR_PATH_NOT_FOUND;
}

// systemd's credentials exist on Linux alone.
bool IsCredential(const std::string& /*strPath*/) {
    return false;
}

// Whatever they were found to have: the file's access list made its own, with the user's full
// access, and the groups of others taken off it. A file with no list gets one so.
std::string DescribeAccessRemedy(const std::string& strPath, bool /*bRead*/, bool /*bChange*/) {
    return "icacls \"" + strPath + "\" /inheritance:r /grant:r " + ReadUserSidText() +
           ":F /remove:g *S-1-1-0 *S-1-5-32-545 *S-1-5-11";
}

std::string DescribeOwnerRemedy(const std::string& strPath) {
    return "take it with takeown /f \"" + strPath + "\"";
}
