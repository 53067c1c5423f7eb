#include "cli/AccessList.h"

#include <array>

#include <sddl.h>

#include "device/WindowsText.h"

namespace {
constexpr ACCESS_MASK READ_RIGHTS = FILE_READ_DATA;
constexpr ACCESS_MASK CHANGE_RIGHTS = FILE_WRITE_DATA | FILE_APPEND_DATA | WRITE_DAC | WRITE_OWNER;

// The rights that one other user, holding Everyone and nGroup, gets from the list. Windows
// reads an access list in order and the first entry to speak of a right decides it: a deny
// before an allow takes that right away, an allow before a deny keeps it. Entries only for
// what the file would pass on (inherit-only) do not apply to it. Generic rights are mapped to
// the file's own first, so that a deny of GENERIC_READ takes FILE_READ_DATA.
ACCESS_MASK GrantedTo(const ACL* pDacl, WELL_KNOWN_SID_TYPE nGroup) {
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                            FILE_ALL_ACCESS};
    ACCESS_MASK nGranted = 0;
    ACCESS_MASK nDenied = 0;
    for (DWORD nAce = 0; nAce < pDacl->AceCount; ++nAce) {
        void* pAce = nullptr;
        if (!GetAce(const_cast<ACL*>(pDacl), nAce, &pAce))
            break;
        const auto* pHeader = static_cast<const ACE_HEADER*>(pAce);
        if ((pHeader->AceFlags & INHERIT_ONLY_ACE) != 0)
            continue;
        // Allowed and denied entries share their layout: a mask, then the SID. A conditional
        // allow may hold for another user, so it counts; a conditional deny may not, so it
        // takes nothing.
        const bool bDenied = pHeader->AceType == ACCESS_DENIED_ACE_TYPE;
        if (!bDenied && pHeader->AceType != ACCESS_ALLOWED_ACE_TYPE &&
            pHeader->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
            continue;
        auto* pEntry = static_cast<ACCESS_ALLOWED_ACE*>(pAce);
        PSID pSid = &pEntry->SidStart;
        if (!IsWellKnownSid(pSid, WinWorldSid) && !IsWellKnownSid(pSid, nGroup))
            continue;
        ACCESS_MASK nMask = pEntry->Mask;
        MapGenericMask(&nMask, &mapping);
        if (bDenied)
            nDenied |= nMask & ~nGranted;
        else
            nGranted |= nMask & ~nDenied;
    }
    return nGranted;
}
} // namespace

COthersAccess JudgeOthersAccess(const ACL* pDacl) {
    if (!pDacl)
        return {true, true};
    // Each group on its own, with Everyone that every user holds: a deny for Users does not
    // keep an account outside Users from what Everyone is allowed.
    COthersAccess access;
    for (const WELL_KNOWN_SID_TYPE nGroup :
         {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid}) {
        const ACCESS_MASK nGranted = GrantedTo(pDacl, nGroup);
        access.bRead = access.bRead || (nGranted & READ_RIGHTS) != 0;
        access.bChange = access.bChange || (nGranted & CHANGE_RIGHTS) != 0;
    }
    return access;
}

bool IsAcceptedOwner(PSID pOwner, PSID pUser) {
    return IsValidSid(pOwner) && ((pUser && IsValidSid(pUser) && EqualSid(pOwner, pUser)) ||
                                  IsWellKnownSid(pOwner, WinBuiltinAdministratorsSid) ||
                                  IsWellKnownSid(pOwner, WinLocalSystemSid));
}

std::string DescribeAccount(PSID pSid) {
    std::string strAccount = "an unknown account";
    if (LPWSTR pszSid = nullptr; ConvertSidToStringSidW(pSid, &pszSid)) {
        strAccount = NarrowText(pszSid);
        LocalFree(pszSid);
    }
    std::array<wchar_t, 256> szName{};
    std::array<wchar_t, 256> szDomain{};
    DWORD nName = static_cast<DWORD>(szName.size());
    DWORD nDomain = static_cast<DWORD>(szDomain.size());
    SID_NAME_USE nUse{};
    if (LookupAccountSidW(nullptr, pSid, szName.data(), &nName, szDomain.data(), &nDomain, &nUse))
        strAccount += " (" + (szDomain[0] ? NarrowText(szDomain.data()) + "\\" : std::string()) +
                      NarrowText(szName.data()) + ")";
    return strAccount;
}
