#pragma once

#include <optional>
#include <string>

#include "cli/CtlOptions.h"

// The command line taken apart; nothing is opened or sent.
struct CCtlParseResult {
    std::optional<CCtlOptions> options; // empty: print strText and end with nExitCode
    int nExitCode = 0;
    std::string strText;    // the help or --print-config's file (exit 0), or a one-line error
                            // naming the option (exit 2)
    std::string strWarning; // for stderr before all else: a settings file others can read
};

CCtlParseResult ParseCtlArguments(int argc, const char* const* argv);
