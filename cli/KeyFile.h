#pragma once

#include <string>

#include "cli/CardKey.h"

// The card key from a file, or from standard input for "-", so that it never stands on the
// command line where every user can see it.
struct CKeyFileRead {
    std::optional<CardKey> abKey; // empty: strError tells why
    std::string strError;         // one line naming --key-file; never the key
    std::string strWarning;       // a file other users can read; the key is still used
};

// One line of up to 12 hex digits; blanks around it and blank lines are ignored. At most
// 4 KiB is read, and standard input must not be a terminal, where the key would be echoed.
CKeyFileRead ReadKeyFile(const std::string& strPath);

// The warning for a regular file that holds a key and that group or others can read, the file
// named so ("--key-file PATH"); empty when only its owner can read it.
std::string WarnOfReadableKey(const std::string& strName, unsigned nMode);
