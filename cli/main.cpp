// tk318ctl: the TK318 reader from scripts; see tk318ctl --help.
#include <csignal>
#include <iostream>
#include <memory>

#include <sys/prctl.h>

#include "cli/CardKey.h"
#include "cli/CtlArguments.h"
#include "cli/CtlCommand.h"
#include "cli/CtlExitCodes.h"
#include "cli/CtlLines.h"
#include "cli/CtlLocale.h"
#include "cli/CtlOutput.h"
#include "cli/StopSignal.h"
#include "device/EmulatedHidBackend.h"
#include "protocol/SecretMemory.h"

namespace {
std::unique_ptr<EmulatedHidBackend> MakeEmulatedBackend(const CCtlOptions& options) {
    auto pBackend = std::make_unique<EmulatedHidBackend>();
    for (uint32_t i = 0; i < options.nEmulatedReaders; ++i)
        pBackend->Device(pBackend->AttachReader()).SetAnswer(options.nEmulatedAnswer);
    return pBackend;
}
} // namespace

int main(int argc, char** argv) {
    // The card key is in this process's memory: no core dump of it, and no ptrace by other
    // processes of the same user.
    ::prctl(PR_SET_DUMPABLE, 0);
    // A reader of stdout that has gone is an I/O error like any other: exit 5 with one line, not
    // a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    CCtlParseResult parsed = ParseCtlArguments(argc, argv);
    const CWipeOnExit wipeKey([&parsed] {
        if (parsed.options)
            WipeCardKey(parsed.options->settings.abKey);
    });
    if (!parsed.strWarning.empty())
        std::cerr << FormatCtlWarning(parsed.strWarning) << std::flush;
    if (!parsed.options) {
        if (parsed.nExitCode != 0) {
            std::cerr << parsed.strText;
            if (!parsed.strJsonOutput.empty())
                WriteOutput(std::cout, std::cerr, parsed.strJsonOutput);
            return parsed.nExitCode;
        }
        return WriteOutput(std::cout, std::cerr, parsed.strText) ? 0 : CTL_EXIT_IO_ERROR;
    }
    const CCtlOptions& options = *parsed.options;
    // Ctrl+C and kill are seen between two bounded reads, so the reader is closed cleanly.
    const CStopSignals stops;
    UseUtf8CharacterLocale();

    std::unique_ptr<EmulatedHidBackend> pEmulated;
    if (options.nEmulatedReaders > 0)
        pEmulated = MakeEmulatedBackend(options);
    HidBackend& backend = pEmulated ? *pEmulated : HidBackend::System();
    return RunCtlCommand(options, backend, std::cout, std::cerr, stops.Number(), stops.WakeFd());
}
