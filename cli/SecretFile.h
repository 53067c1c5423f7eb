#pragma once

#include <cstddef>
#include <string>

// Who besides its owner may reach a file, as the system tells it: the facts that the key file's
// and the settings file's checks judge, the same on every system.
struct CFileAccess {
    bool bRegular = false;         // a regular file: nothing else is judged
    bool bGroupCanRead = false;    // the file's group may read it (no such group on Windows)
    bool bOthersCanRead = false;   // any other user may
    bool bOthersCanChange = false; // others, the group among them, may write it or its access
    std::string strGrant;          // what grants it, as a finding starts: "mode 0644"
    // The owner, where it is neither the user running tk318ctl nor the system itself ("uid 65534
    // (nobody)"); empty when it is one of those.
    std::string strOwner;
};

// A file that may hold the key, read whole through one handle, so that its access is that of
// the bytes read whatever the path names meanwhile.
struct CSecretFile {
    std::string strText; // the caller wipes it (WipeText)
    CFileAccess access;
    std::string strError; // why nothing was read; empty when read
    // The path was opened. A path that opens nothing may be the key typed in the wrong place,
    // so it is shown only once it was.
    bool bOpened = false;
    bool bTooLong = false; // more than nMaxBytes; strText is empty
};
// "-" is standard input. Anything but a regular file (a FIFO, a device) is refused without
// waiting for a writer.
CSecretFile ReadSecretFile(const std::string& strPath, size_t nMaxBytes);

// Whether standard input is a terminal, where a key typed in would show.
bool IsStandardInputTerminal();
// Whether nothing is at the path at all (not a file that cannot be read).
bool IsMissingFile(const std::string& strPath);

// Whether the file is one of the credentials systemd passed in $CREDENTIALS_DIRECTORY: its
// group bits are the mask of the access list by which systemd lets the service's user read it.
bool IsCredential(const std::string& strPath);

// How the owner takes from the others what they were found to have, as a finding ends
// ("chmod go-r the file").
std::string DescribeAccessRemedy(const std::string& strPath, bool bRead, bool bChange);
// How a file of another owner's is made the user's ("chown it to you or root").
std::string DescribeOwnerRemedy(const std::string& strPath);
// The owners whose key files are taken: "you or root".
extern const char* const ACCEPTED_OWNERS;
