#pragma once

#include <string>

#include <windows.h>

// What a file's access list (its DACL) lets the users other than its owner do. Others are
// Everyone, BUILTIN\Users and Authenticated Users, the groups every other account is in.
struct COthersAccess {
    bool bRead = false;   // read the data
    bool bChange = false; // write or append to it, or change its access list or owner
};
// pDacl null: the file has no access list, and everyone may do anything with it.
COthersAccess JudgeOthersAccess(const ACL* pDacl);

// Whether the owner may own a key file: the user running tk318ctl, or Administrators or SYSTEM,
// who may take any file anyway.
bool IsAcceptedOwner(PSID pOwner, PSID pUser);
// "S-1-5-21-1-2-3-1001 (PC\alice)": the SID, and the account's name where it has one.
std::string DescribeAccount(PSID pSid);
