// tk318ctl: the TK318 reader from scripts; see tk318ctl --help.
#include <iostream>
#include <memory>

#include "cli/CardKey.h"
#include "cli/CtlArguments.h"
#include "cli/CtlCommand.h"
#include "cli/CtlExitCodes.h"
#include "cli/CtlLines.h"
#include "cli/CtlLocale.h"
#include "cli/CtlOutput.h"
#include "cli/CtlProcess.h"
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
    std::vector<std::string> astrArguments = PrepareCtlProcess(argc, argv);
    std::vector<char*> apszArguments;
    for (std::string& strArgument : astrArguments)
        apszArguments.push_back(strArgument.data());
    apszArguments.push_back(nullptr);
    CCtlParseResult parsed =
        ParseCtlArguments(static_cast<int>(astrArguments.size()), apszArguments.data());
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
    return RunCtlCommand(options, backend, std::cout, std::cerr, stops.Number(), &stops.Wake());
}
