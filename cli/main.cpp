// tk318ctl: the TK318 reader from scripts; see tk318ctl --help.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <iostream>
#include <memory>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "cli/CardKey.h"
#include "cli/CtlArguments.h"
#include "cli/CtlCommand.h"
#include "cli/CtlExitCodes.h"
#include "cli/CtlLines.h"
#include "cli/CtlLocale.h"
#include "cli/CtlOutput.h"
#include "device/EmulatedHidBackend.h"
#include "protocol/SecretMemory.h"

namespace {
std::atomic<int> g_nStopSignal = 0;
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");
// The write end of a pipe that a stop signal makes readable, to wake watch's wait for readers.
int g_fdStopWake = -1;

extern "C" void OnStopSignal(int nSignal) {
    // The first stop lets the readers in progress finish; a second one does not wait: the signal
    // ends tk318ctl as it would have without this handler.
    if (g_nStopSignal.exchange(nSignal) != 0) {
        std::signal(nSignal, SIG_DFL);
        std::raise(nSignal);
        return;
    }
    const int nSavedErrno = errno;
    if (g_fdStopWake >= 0 && ::write(g_fdStopWake, "", 1) < 0) {
        // Full already: the wait is woken anyway.
    }
    errno = nSavedErrno;
}

// Ctrl+C and kill are seen between two bounded reads, so the reader is closed cleanly. No
// SA_RESTART: a control transfer that waits in the kernel is cut short, not begun again.
// Returns the read end of the wake pipe, or -1.
int CatchStopSignals() {
    int fds[2];
    int fdWakeRead = -1;
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        fdWakeRead = fds[0];
        g_fdStopWake = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int nSignal : {SIGINT, SIGTERM})
        sigaction(nSignal, &action, nullptr);
    return fdWakeRead;
}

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
    const int fdStopWake = CatchStopSignals();
    UseUtf8CharacterLocale();

    std::unique_ptr<EmulatedHidBackend> pEmulated;
    if (options.nEmulatedReaders > 0)
        pEmulated = MakeEmulatedBackend(options);
    HidBackend& backend = pEmulated ? *pEmulated : HidBackend::System();
    return RunCtlCommand(options, backend, std::cout, std::cerr, g_nStopSignal, fdStopWake);
}
