#pragma once

#include <string>

#include "cli/CardKey.h"
#include "cli/SecretFile.h"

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

// What is wrong with a regular file that holds a key and that other users can read or change
// ("mode 0644 lets other users read the key; chmod go-r the file"); empty when only its owner
// can.
std::string DescribeOpenKey(const std::string& strPath, const CFileAccess& access);
// What is wrong with a regular settings file without a key that other users can change: they
// could send the readers settings of their own ("mode 0666 lets other users change the
// settings, ...; chmod go-w the file"); empty when they cannot.
std::string DescribeChangeableSettings(const std::string& strPath, const CFileAccess& access);
// Whether users other than the owner can read the key in it.
bool OthersCanReadKey(const std::string& strPath, const CFileAccess& access);

// What is wrong with the owner of a file that holds a key, as ssh's StrictModes has it: any
// owner but those of ACCEPTED_OWNERS, the user running tk318ctl and root ("owned by uid 65534
// (nobody), who can read and change the key; chown it to you or root"); empty when it is one.
std::string DescribeKeyOwner(const std::string& strPath, const CFileAccess& access);
// DescribeOpenKey's and DescribeKeyOwner's findings, as one text.
std::string DescribeKeyAccess(const std::string& strPath, const CFileAccess& access);
// What watch, which runs unattended, says of a key in a file that DescribeKeyOwner finds fault
// with, before what that says: "watch takes the key only from a file that you or root own".
std::string DescribeWatchOwnerRule();
// Why watch refuses a key written in a settings file: others can read it, or another user owns
// it; empty when it takes it.
std::string DescribeRefusedSettingsKey(const std::string& strPath, const CFileAccess& access);
