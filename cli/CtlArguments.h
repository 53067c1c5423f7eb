#pragma once

#include <optional>
#include <string>

#include "cli/CtlCommand.h"
#include "cli/CtlOptions.h"

// The command line taken apart; nothing is opened or sent.
struct CCtlParseResult {
    std::optional<CCtlOptions> options; // empty: print strText and end with nExitCode
    int nExitCode = 0;
    std::string strText;       // the help or --print-config's file (exit 0), or a one-line error
                               // naming the option (exit 2), for stderr
    std::string strWarning;    // for stderr before all else: a settings file others can read
    std::string strJsonOutput; // with --json, a usage error's document for stdout
};

CCtlParseResult ParseCtlArguments(int argc, const char* const* argv);

// Each command's own options, as its entry in CtlCommandTable adds them.
void AddListOptions(const CCtlCommandSetup& setup);
void AddSetOptions(const CCtlCommandSetup& setup);
void AddBaudOptions(const CCtlCommandSetup& setup);
void AddMonitorOptions(const CCtlCommandSetup& setup);
void AddWatchOptions(const CCtlCommandSetup& setup);
