#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CtlOptions.h"
#include "cli/LoopWake.h"
#include "device/HidBackend.h"

namespace CLI {
class App;
}
class CCtlReport;

// What a command's options are added to, and where they leave what they are given.
struct CCtlCommandSetup {
    CLI::App& command;
    CCtlOptions& options;
    bool& bPrintConfig; // set --print-config
};

// What a command runs with: the options as parsed, the settings with the key file's key, and
// where its output goes.
struct CCtlCommandRun {
    const CCtlOptions& options;
    const ReaderSettings& settings;
    HidBackend& backend;
    std::ostream& out;
    std::ostream& err;
    const std::atomic<int>& nStopSignal;
    const CLoopWake* pStopWake;
    CCtlReport& report;
};

// One command of tk318ctl, whole: its name and its line in --help, the options of tk318ctl that
// it takes too, the lines of its exit code table, its own options and what it runs.
struct CCtlCommandEntry {
    CtlCommand nCommand;
    const char* pszName;
    const char* pszHelp;
    std::vector<const char*> apszSharedOptions;
    std::vector<const char*> apszExitCodes;
    void (*pfnAddOptions)(const CCtlCommandSetup& setup);
    int (*pfnRun)(const CCtlCommandRun& run);
};

// Every command, in the order of --help.
const std::vector<CCtlCommandEntry>& CtlCommandTable();

// Runs one parsed tk318ctl command on the backend's readers and returns the exit code.
// nStopSignal holds the number of a stop signal once one came (0 until then): it ends
// monitor with 0, as its way to stop, and set and baud within one read with 128 + the
// number, printing no more; watch ends with 0 once its readers in progress are done.
// pStopWake, when given, is raised once a stop signal came: it wakes watch's wait.
int RunCtlCommand(const CCtlOptions& options, HidBackend& backend, std::ostream& out,
                  std::ostream& err, const std::atomic<int>& nStopSignal,
                  const CLoopWake* pStopWake = nullptr);
