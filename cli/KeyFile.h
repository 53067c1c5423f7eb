#pragma once

#include <string>

#include "cli/CardKey.h"

// The card key from a file, or from standard input for "-", so that it never stands on the
// command line where every user can see it.
struct CKeyFileRead {
    std::optional<CardKey> abKey; // empty: strError tells why
    std::string strError;         // one line naming --key-file; never the key
    std::string strWarning;       // a file other users can read or change; the key is still used
};

// One line of up to 12 hex digits; blanks around it and blank lines are ignored. At most
// 4 KiB is read, and standard input must not be a terminal, where the key would be echoed.
// bUnattended (watch): a file that another user owns is refused, not warned of.
CKeyFileRead ReadKeyFile(const std::string& strPath, bool bUnattended);
// The key file as watch judges who may read or change it, its key left unread: what a
// service's check says of the source of the credential that watch reads (abKey stays empty).
// A file that is not there is not judged: the credential comes from elsewhere (systemd-creds
// encrypted it, say), and systemd refuses to start without it.
CKeyFileRead JudgeKeyFileSource(const std::string& strPath);

// A file that may hold the key, read whole through one descriptor, so that the mode is that of
// the bytes read whatever the path names meanwhile.
struct CSecretFile {
    std::string strText;  // the caller wipes it (WipeText)
    unsigned nMode = 0;   // the file's st_mode
    unsigned nOwner = 0;  // and its st_uid
    std::string strError; // why nothing was read; empty when read
    // The path was opened. A path that opens nothing may be the key typed in the wrong place,
    // so it is shown only once it was.
    bool bOpened = false;
    bool bTooLong = false; // more than nMaxBytes; strText is empty
};
// "-" is standard input. Anything but a regular file (a FIFO, a device) is refused without
// waiting for a writer.
CSecretFile ReadSecretFile(const std::string& strPath, size_t nMaxBytes);

// Whether the file is one of the credentials systemd passed in $CREDENTIALS_DIRECTORY: its
// group bits are the mask of the access list by which systemd lets the service's user read it.
bool IsCredential(const std::string& strPath);

// What is wrong with a regular file that holds a key and that other users can read or change
// ("mode 0644 lets other users read the key; chmod go-r the file"); empty when only its owner
// can.
std::string DescribeOpenKey(const std::string& strPath, unsigned nMode);
// What is wrong with a regular settings file without a key that other users can change: they
// could send the readers settings of their own ("mode 0666 lets other users change the
// settings, ...; chmod go-w the file"); empty when they cannot.
std::string DescribeChangeableSettings(unsigned nMode);
// Whether users other than the owner can read the key in it.
bool OthersCanReadKey(const std::string& strPath, unsigned nMode);

// What is wrong with the owner of a file that holds a key, as ssh's StrictModes has it: any
// user but the one running tk318ctl and root ("owned by uid 65534 (nobody), who can read and
// change the key; chown it to you or root"); empty when it is one of those two.
std::string DescribeKeyOwner(unsigned nOwner);
// DescribeOpenKey's and DescribeKeyOwner's findings, as one text.
std::string DescribeKeyAccess(const std::string& strPath, unsigned nMode, unsigned nOwner);
// What watch, which runs unattended, says of a key in a file that DescribeKeyOwner finds fault
// with, before what that says.
constexpr const char* WATCH_OWNER_RULE =
    "watch takes the key only from a file that you or root own";
