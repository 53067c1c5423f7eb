// tk318ctl: the TK318 reader from scripts; see tk318ctl --help.
#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>

#include "cli/CtlArguments.h"
#include "cli/CtlCommand.h"
#include "device/EmulatedHidBackend.h"

namespace {
std::atomic<bool> g_bInterrupted = false;
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnInterrupt(int) {
    g_bInterrupted = true;
}

std::unique_ptr<EmulatedHidBackend> MakeEmulatedBackend(const CCtlOptions& options) {
    auto pBackend = std::make_unique<EmulatedHidBackend>();
    for (uint32_t i = 0; i < options.nEmulatedReaders; ++i)
        pBackend->Device(pBackend->AttachReader()).SetAnswer(options.nEmulatedAnswer);
    return pBackend;
}
} // namespace

int main(int argc, char** argv) {
    const CCtlParseResult parsed = ParseCtlArguments(argc, argv);
    if (!parsed.options) {
        (parsed.nExitCode == 0 ? std::cout : std::cerr) << parsed.strText;
        return parsed.nExitCode;
    }
    const CCtlOptions& options = *parsed.options;

    // Ctrl+C and kill end monitor between two bounded reads, so the reader is closed cleanly.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    std::unique_ptr<EmulatedHidBackend> pEmulated;
    if (options.nEmulatedReaders > 0)
        pEmulated = MakeEmulatedBackend(options);
    HidBackend& backend = pEmulated ? *pEmulated : HidBackend::System();
    return RunCtlCommand(options, backend, std::cout, std::cerr, g_bInterrupted);
}
