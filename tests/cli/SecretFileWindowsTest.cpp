// Who may read or change a key file or a settings file on Windows: what its access list grants
// Everyone, Users and Authenticated Users, and who owns it.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include "cli/AccessList.h"
#include "cli/KeyFile.h"
#include "device/WindowsText.h"

namespace {
struct CLocalFree {
    void operator()(void* pMemory) const { LocalFree(pMemory); }
};
using CDescriptor = std::unique_ptr<void, CLocalFree>;

CDescriptor MakeDescriptor(const std::string& strSddl) {
    PSECURITY_DESCRIPTOR pDescriptor = nullptr;
    EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        WidenText(strSddl).c_str(), SDDL_REVISION_1, &pDescriptor, nullptr))
        << strSddl;
    return CDescriptor(pDescriptor);
}

const ACL* DaclOf(const CDescriptor& descriptor) {
    BOOL bPresent = FALSE;
    BOOL bDefaulted = FALSE;
    PACL pDacl = nullptr;
    EXPECT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &bPresent, &pDacl, &bDefaulted));
    return pDacl;
}

// The SID of the user running the test, as SDDL writes it.
std::string UserSid() {
    HANDLE hToken = nullptr;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &hToken));
    std::vector<BYTE> tokenUser(256);
    DWORD nSize = 0;
    EXPECT_TRUE(GetTokenInformation(hToken, TokenUser, tokenUser.data(),
                                    static_cast<DWORD>(tokenUser.size()), &nSize));
    CloseHandle(hToken);
    LPWSTR pszSid = nullptr;
    EXPECT_TRUE(
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid, &pszSid));
    const std::string strSid = NarrowText(pszSid);
    LocalFree(pszSid);
    return strSid;
}

TEST(AccessListTest, OthersAreEveryoneUsersAndAuthenticatedUsersAsWindowsReadsTheList) {
    const struct {
        const char* pszDacl; // SDDL: A allows, D denies; WD Everyone, BU Users, AU Authenticated
        bool bRead;
        bool bChange;
    } cases[] = {
        {"D:P(A;;FA;;;SY)(A;;FA;;;BA)", false, false},
        {"D:P", false, false},
        {"D:(A;;FR;;;WD)", true, false},
        {"D:(A;;0x1;;;WD)", true, false}, // FILE_READ_DATA alone
        {"D:(A;;FW;;;BU)", false, true},
        {"D:(A;;0x4;;;BU)", false, true}, // FILE_APPEND_DATA alone
        {"D:(A;;FA;;;AU)", true, true},
        {"D:(A;;GR;;;WD)", true, false},
        {"D:(A;;GW;;;AU)", false, true},
        {"D:(A;;GA;;;BU)", true, true},
        // Whoever may rewrite the list or take the file may grant themselves the rest.
        {"D:(A;;WD;;;WD)", false, true},
        {"D:(A;;WO;;;BU)", false, true},
        // Attributes and the right to read the list are no access to the key.
        {"D:(A;;0x120088;;;WD)", false, false},
        // Only what the file would pass on, were it a folder: nothing of the file itself.
        {"D:(A;OICIIO;FA;;;WD)", false, false},
        {"D:(A;IO;FA;;;BU)", false, false},
        // Inherited from the folder, it counts as any other.
        {"D:(A;ID;FR;;;BU)", true, false},
        // A deny before an allow takes the right; after it, it comes too late.
        {"D:(D;;FR;;;WD)(A;;FR;;;WD)", false, false},
        {"D:(D;;GR;;;WD)(A;;FA;;;WD)", false, true},
        {"D:(D;;FW;;;WD)(A;;FA;;;WD)", true, true}, // WRITE_DAC is still allowed
        {"D:(D;;FA;;;WD)(A;;FA;;;AU)", false, false},
        {"D:(A;;FR;;;WD)(D;;FR;;;WD)", true, false},
        // A deny for one group leaves what Everyone is allowed to those outside it.
        {"D:(D;;FA;;;BU)(A;;FR;;;WD)", true, false},
        {"D:(D;;FR;;;BU)(A;;FR;;;BU)(A;;FR;;;AU)", true, false},
        // An inherit-only deny takes nothing.
        {"D:(D;OIIO;FA;;;WD)(A;;FR;;;WD)", true, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszDacl);
        const CDescriptor descriptor = MakeDescriptor(test.pszDacl);
        const ACL* pDacl = DaclOf(descriptor);
        ASSERT_NE(pDacl, nullptr);
        const COthersAccess access = JudgeOthersAccess(pDacl);
        EXPECT_EQ(access.bRead, test.bRead);
        EXPECT_EQ(access.bChange, test.bChange);
    }
    // No list at all: everyone may do anything.
    const COthersAccess access = JudgeOthersAccess(nullptr);
    EXPECT_TRUE(access.bRead);
    EXPECT_TRUE(access.bChange);
}

// A conditional entry for Everyone, its condition a stand-in: the judgement reads none.
std::vector<BYTE> MakeConditionalAce(BYTE nType, ACCESS_MASK nMask) {
    std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
    DWORD nSid = static_cast<DWORD>(sid.size());
    EXPECT_TRUE(CreateWellKnownSid(WinWorldSid, nullptr, sid.data(), &nSid));
    const BYTE condition[] = {'a', 'r', 't', 'x', 0, 0, 0, 0};
    const size_t nSidAt = offsetof(ACCESS_ALLOWED_CALLBACK_ACE, SidStart);
    std::vector<BYTE> ace(nSidAt + nSid + sizeof condition);
    auto* pAce = reinterpret_cast<ACCESS_ALLOWED_CALLBACK_ACE*>(ace.data());
    pAce->Header = {nType, 0, static_cast<WORD>(ace.size())};
    pAce->Mask = nMask;
    std::copy_n(sid.data(), nSid, ace.data() + nSidAt);
    std::copy(std::begin(condition), std::end(condition), ace.data() + nSidAt + nSid);
    return ace;
}

// Conditions are not weighed: what one may allow others is theirs, what one may deny them is not
// taken.
TEST(AccessListTest, AConditionalAllowCountsAndAConditionalDenyTakesNothing) {
    const struct {
        const char* pszName;
        std::vector<std::vector<BYTE>> aces;
        bool bRead;
    } cases[] = {
        {"allow", {MakeConditionalAce(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, FILE_GENERIC_READ)}, true},
        {"deny before an allow",
         {MakeConditionalAce(ACCESS_DENIED_CALLBACK_ACE_TYPE, FILE_GENERIC_READ),
          MakeConditionalAce(ACCESS_ALLOWED_CALLBACK_ACE_TYPE, FILE_GENERIC_READ)},
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        std::vector<BYTE> acl(1024);
        ASSERT_TRUE(InitializeAcl(reinterpret_cast<ACL*>(acl.data()),
                                  static_cast<DWORD>(acl.size()), ACL_REVISION_DS));
        for (const std::vector<BYTE>& ace : test.aces)
            ASSERT_TRUE(AddAce(reinterpret_cast<ACL*>(acl.data()), ACL_REVISION_DS, MAXDWORD,
                               const_cast<BYTE*>(ace.data()), static_cast<DWORD>(ace.size())));
        const COthersAccess access = JudgeOthersAccess(reinterpret_cast<const ACL*>(acl.data()));
        EXPECT_EQ(access.bRead, test.bRead);
        EXPECT_FALSE(access.bChange);
    }
}

TEST(AccessListTest, TheUserAdministratorsAndSystemMayOwnAKeyFile) {
    const std::string strUser = UserSid();
    const struct {
        std::string strOwner;   // as SDDL names it
        std::string strAccount; // as a finding names it; empty: accepted
    } cases[] = {
        {strUser, ""},
        {"BA", ""}, // Administrators
        {"SY", ""}, // SYSTEM
        {"BU", "S-1-5-32-545 (BUILTIN\\Users)"},
        {"WD", "S-1-1-0 (Everyone)"},
        {"S-1-5-21-1-2-3-1001", "S-1-5-21-1-2-3-1001"}, // no such account
    };
    const CDescriptor user = MakeDescriptor("O:" + strUser);
    PSID pUser = nullptr;
    BOOL bDefaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(user.get(), &pUser, &bDefaulted));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.strOwner);
        const CDescriptor descriptor = MakeDescriptor("O:" + test.strOwner);
        PSID pOwner = nullptr;
        ASSERT_TRUE(GetSecurityDescriptorOwner(descriptor.get(), &pOwner, &bDefaulted));
        EXPECT_EQ(IsAcceptedOwner(pOwner, pUser), test.strAccount.empty());
        if (!test.strAccount.empty()) {
            EXPECT_EQ(DescribeAccount(pOwner), test.strAccount);
        }
    }
}

// A file of the test's own in the temporary folder, removed when the object goes.
class CTempKeyFile {
public:
    CTempKeyFile(const std::string& strName, const std::string& strText) {
        wchar_t szDirectory[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, szDirectory);
        m_strPath = NarrowText(szDirectory) + "tk318-" + std::to_string(GetCurrentProcessId()) +
                    "-" + strName;
        const HANDLE hFile = CreateFileW(WidenText(m_strPath).c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(hFile, INVALID_HANDLE_VALUE) << m_strPath;
        DWORD nWritten = 0;
        EXPECT_TRUE(WriteFile(hFile, strText.data(), static_cast<DWORD>(strText.size()), &nWritten,
                              nullptr));
        CloseHandle(hFile);
    }
    ~CTempKeyFile() { DeleteFileW(WidenText(m_strPath).c_str()); }
    CTempKeyFile(const CTempKeyFile&) = delete;
    CTempKeyFile& operator=(const CTempKeyFile&) = delete;

    const std::string& Path() const { return m_strPath; }

    // The list alone, nothing inherited from the folder; pDacl null: no list at all.
    void SetDacl(const ACL* pDacl) const {
        ASSERT_EQ(
            SetNamedSecurityInfoW(const_cast<LPWSTR>(WidenText(m_strPath).c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, const_cast<ACL*>(pDacl), nullptr),
            static_cast<DWORD>(ERROR_SUCCESS));
    }
    // What the system now holds as the file's list, judged.
    COthersAccess ReadBack() const {
        PACL pDacl = nullptr;
        PSECURITY_DESCRIPTOR pDescriptor = nullptr;
        EXPECT_EQ(GetNamedSecurityInfoW(WidenText(m_strPath).c_str(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION, nullptr, nullptr, &pDacl,
                                        nullptr, &pDescriptor),
                  static_cast<DWORD>(ERROR_SUCCESS));
        const CDescriptor descriptor(pDescriptor);
        return JudgeOthersAccess(pDacl);
    }

private:
    std::string m_strPath;
};

// The rules of the Linux mode check, on the file's access list: set warns of a key file or a
// settings file that others can read or change, watch refuses a key in a settings file that
// others can read. The user always keeps full access, first in the list, so that a deny for
// Everyone does not take the test's own reading away. The cases are those that wine can keep:
// it keeps a file's list as its Unix mode, in which Everyone's entry alone is kept, any right to
// write comes with the right to read, and the bits for others that no entry speaks of are what
// the umask makes them. So the owner's own file denies Everyone all, after the owner's entries.
TEST(SecretFileWindowsTest, AFileOthersCanReachIsWarnedOfOrRefusedAsOnLinux) {
    const std::string strOwn = "(A;;FA;;;" + UserSid() + ")(A;;FA;;;SY)";
    const struct {
        const char* pszName;
        std::string strDacl; // empty: no list at all
        bool bRead;
        bool bChange;
    } cases[] = {
        {"owner-only", "D:P" + strOwn + "(D;;FA;;;WD)", false, false},
        {"everyone-read", "D:P" + strOwn + "(A;;FR;;;WD)", true, false},
        {"everyone-full", "D:P" + strOwn + "(A;;FA;;;WD)", true, true},
        {"deny-before-allow", "D:P" + strOwn + "(D;;FR;;;WD)(A;;FR;;;WD)", false, false},
        {"null-dacl", "", true, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszName);
        const CTempKeyFile keyFile(std::string("key-") + test.pszName, "0102\n");
        const CTempKeyFile settings(std::string("settings-") + test.pszName, "key = 0102\n");
        const CDescriptor descriptor =
            test.strDacl.empty() ? nullptr : MakeDescriptor(test.strDacl);
        const ACL* pDacl = descriptor ? DaclOf(descriptor) : nullptr;
        keyFile.SetDacl(pDacl);
        settings.SetDacl(pDacl);
        // The system keeps what decides the check.
        const COthersAccess stored = keyFile.ReadBack();
        EXPECT_EQ(stored.bRead, test.bRead);
        EXPECT_EQ(stored.bChange, test.bChange);

        const std::string strRemedy = "icacls \"" + keyFile.Path() +
                                      "\" /inheritance:r /grant:r *" + UserSid() +
                                      ":F /remove:g *S-1-1-0 *S-1-5-32-545 *S-1-5-11";
        const std::string strProblem =
            !test.bRead && !test.bChange
                ? ""
                : std::string("its access list lets other users ") +
                      (test.bRead && test.bChange ? "read and change the key"
                       : test.bRead               ? "read the key"
                                                  : "change the key") +
                      "; " + strRemedy;
        const std::string strWarning =
            strProblem.empty() ? "" : "--key-file " + keyFile.Path() + ": " + strProblem;
        for (const bool bUnattended : {false, true}) {
            SCOPED_TRACE(bUnattended ? "watch" : "set");
            const CKeyFileRead key = ReadKeyFile(keyFile.Path(), bUnattended);
            EXPECT_EQ(key.strError, "");
            EXPECT_EQ(key.strWarning, strWarning);
            ASSERT_TRUE(key.abKey.has_value());
            EXPECT_EQ((*key.abKey)[0], 0x01);
            EXPECT_EQ((*key.abKey)[1], 0x02);
        }

        const CSecretFile file = ReadSecretFile(settings.Path(), 64 * 1024);
        ASSERT_EQ(file.strError, "");
        EXPECT_EQ(file.strText, "key = 0102\n");
        std::string strSettingsProblem = strProblem;
        if (const size_t at = strSettingsProblem.find(keyFile.Path()); at != std::string::npos)
            strSettingsProblem.replace(at, keyFile.Path().size(), settings.Path());
        EXPECT_EQ(DescribeKeyAccess(settings.Path(), file.access), strSettingsProblem);
        EXPECT_EQ(DescribeRefusedSettingsKey(settings.Path(), file.access),
                  test.bRead ? "watch takes the key only from a file that only its owner can "
                               "read: " +
                                   strSettingsProblem
                             : "");
        EXPECT_EQ(DescribeChangeableSettings(settings.Path(), file.access),
                  test.bChange ? "its access list lets other users change the settings, the "
                                 "key-file and the allow-lists among them; icacls \"" +
                                     settings.Path() + "\" /inheritance:r /grant:r *" + UserSid() +
                                     ":F /remove:g *S-1-1-0 *S-1-5-32-545 *S-1-5-11"
                               : "");
    }
}

// Files made by the user are the user's: no owner is found fault with.
TEST(SecretFileWindowsTest, TheUsersOwnFileHasNoOwnerToFindFaultWith) {
    const CTempKeyFile keyFile("own", "0102\n");
    const CSecretFile file = ReadSecretFile(keyFile.Path(), 4096);
    ASSERT_EQ(file.strError, "");
    EXPECT_TRUE(file.access.bRegular);
    EXPECT_EQ(file.access.strOwner, "");
    EXPECT_EQ(DescribeKeyOwner(keyFile.Path(), file.access), "");
}

TEST(SecretFileWindowsTest, WhatIsNoRegularFileIsRefused) {
    wchar_t szDirectory[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, szDirectory);
    const struct {
        std::string strPath;
        std::string strError; // empty: any error the system gives, without the path
        bool bOpened;
    } cases[] = {
        {NarrowText(szDirectory), "is a directory", true},
        {"NUL", "is not a regular file (a pipe, a console or a device)", true},
        {NarrowText(szDirectory) + "tk318-no-such-file", "", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.strPath);
        const CSecretFile file = ReadSecretFile(test.strPath, 4096);
        EXPECT_EQ(file.bOpened, test.bOpened);
        if (test.strError.empty()) {
            EXPECT_NE(file.strError, "");
        } else {
            EXPECT_EQ(file.strError, test.strError);
        }
        EXPECT_EQ(file.strText, "");
        const CKeyFileRead key = ReadKeyFile(test.strPath, false);
        EXPECT_FALSE(key.abKey.has_value());
        EXPECT_EQ(key.strError.rfind(test.bOpened ? "--key-file " + test.strPath + ": "
                                                  : std::string("--key-file: "),
                                     0),
                  0u)
            << key.strError;
    }
    EXPECT_TRUE(IsMissingFile(NarrowText(szDirectory) + "tk318-no-such-file"));
    EXPECT_FALSE(IsMissingFile(NarrowText(szDirectory)));
    EXPECT_FALSE(IsCredential(NarrowText(szDirectory) + "key"));
}
} // namespace

// "-" reads standard input to its end, a pipe whose writer has closed it as well, and judges
// no access list.
TEST(SecretFileWindowsTest, StandardInputIsReadFromAPipe) {
    HANDLE hRead = nullptr;
    HANDLE hWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&hRead, &hWrite, nullptr, 0));
    const std::string strText = "\r\n a1B2c3 \r\n";
    DWORD nWritten = 0;
    ASSERT_TRUE(
        WriteFile(hWrite, strText.data(), static_cast<DWORD>(strText.size()), &nWritten, nullptr));
    CloseHandle(hWrite);
    const HANDLE hStdin = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, hRead));
    EXPECT_FALSE(IsStandardInputTerminal());
    const CKeyFileRead key = ReadKeyFile("-", true);
    SetStdHandle(STD_INPUT_HANDLE, hStdin);
    CloseHandle(hRead);
    EXPECT_EQ(key.strError, "");
    EXPECT_EQ(key.strWarning, "");
    ASSERT_TRUE(key.abKey.has_value());
    EXPECT_EQ(*key.abKey, (CardKey{0xA1, 0xB2, 0xC3, 0, 0, 0}));
}
