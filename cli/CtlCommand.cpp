#include "cli/CtlCommand.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CardKey.h"
#include "cli/CtlArguments.h"
#include "cli/CtlLines.h"
#include "cli/CtlReaders.h"
#include "cli/CtlReport.h"
#include "cli/KeyFile.h"
#include "cli/ReaderActions.h"
#include "cli/ReaderFilter.h"
#include "cli/ReaderJobs.h"
#include "cli/ReaderMonitor.h"
#include "cli/ReaderWatch.h"
#include "cli/ReportText.h"
#include "cli/StopSignal.h"
#include "cli/WatchFileCheck.h"
#include "device/ReaderIds.h"
#include "protocol/SecretMemory.h"

namespace {
using NoteFunction = std::function<void(const std::string&)>;
using ReaderCommand = CReaderOutcome (*)(const CCtlCommandRun&, CHIDDevice&, const NoteFunction&);

int ListReaders(const CCtlCommandRun& run) {
    const std::vector<HidDeviceInfo> readers =
        run.backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
    if (readers.empty())
        return run.report.Refuse(CTL_EXIT_NO_READER, "no reader attached");
    for (const HidDeviceInfo& info : readers)
        run.report.AddReader(info);
    return run.report.Finish();
}

// The command on each reader selected, every one at once, their lines in node order.
int RunOnSelectedReaders(const CCtlCommandRun& run, ReaderCommand command) {
    const CReaderSelection selection = SelectReaders(run.backend, run.options);
    if (selection.nExitCode != CTL_EXIT_DONE)
        return run.report.Refuse(selection.nExitCode, selection.strError);
    // Their notes may come from any reader's thread.
    std::mutex noteMutex;
    const auto runOn = [&](const CReaderTarget& target) {
        return RunOnReader(run.backend, target, run.options.filter, [&](CHIDDevice& device) {
            return command(run, device, [&](const std::string& strText) {
                std::lock_guard lock(noteMutex);
                run.report.AddNote(target.info.strPath, strText);
            });
        });
    };
    std::vector<CReaderOutcome> outcomes(selection.targets.size());
    if (outcomes.size() == 1) {
        // On this thread, whose wait in the kernel a stop cuts short.
        RunCutShortByStop([&] { outcomes.front() = runOn(selection.targets.front()); });
    } else {
        // Every reader at once, so that a silent one delays no other.
        CReaderJobs jobs(CTL_READERS_AT_ONCE);
        for (const CReaderTarget& target : selection.targets)
            jobs.Add([&runOn, target] { return runOn(target); });
        while (jobs.Unfinished() > 0) {
            jobs.AwaitFinished();
            for (CReaderJobs::CFinished& finished : jobs.TakeFinished())
                outcomes[finished.nTicket] = std::move(finished.outcome);
        }
    }
    // Stopped: what is printed stays whole, and a document not yet printed is not begun.
    if (const int nSignal = run.nStopSignal)
        return CTL_EXIT_SIGNAL_BASE + nSignal;
    // In node order, whichever answered first.
    for (size_t i = 0; i < outcomes.size() && !run.report.IsOutputLost(); ++i)
        run.report.AddOutcome(selection.targets[i].info.strPath, outcomes[i]);
    return run.report.Finish();
}

int SetReaders(const CCtlCommandRun& run) {
    return RunOnSelectedReaders(run, [](const CCtlCommandRun& run, CHIDDevice& device,
                                        const NoteFunction& note) {
        return SendReaderSettings(device, run.settings, run.options.timeout, run.nStopSignal, note);
    });
}

int RunBaudRate(const CCtlCommandRun& run) {
    return RunOnSelectedReaders(
        run, [](const CCtlCommandRun& run, CHIDDevice& device, const NoteFunction&) {
            return run.options.nBaudRate ? WriteReaderBaudRate(device, *run.options.nBaudRate)
                                         : ReadReaderBaudRate(device);
        });
}

int MonitorSelectedReader(const CCtlCommandRun& run) {
    const CReaderSelection selection = SelectReaders(run.backend, run.options);
    if (selection.nExitCode != CTL_EXIT_DONE)
        return run.report.Refuse(selection.nExitCode, selection.strError);
    const CReaderTarget& target = selection.targets.front();
    CHIDDevice device(run.backend);
    const CReaderOutcome outcome = OpenReader(device, target);
    if (outcome.nExitCode == CTL_EXIT_DONE)
        return MonitorReader(device, target.info.strPath, run.options.bJson, run.out, run.err,
                             run.nStopSignal);
    run.report.AddOutcome(target.info.strPath, outcome);
    return run.report.Finish();
}

int WatchForReaders(const CCtlCommandRun& run) {
    return WatchReaders(run.options, run.settings, run.backend, run.out, run.err, run.nStopSignal,
                        run.pStopWake);
}
} // namespace

const std::vector<CCtlCommandEntry>& CtlCommandTable() {
    static const std::vector<CCtlCommandEntry> s_commands{
        {CtlCommand::List,
         "list",
         "every attached reader: node, manufacturer, product, serial number and USB port",
         {"--json", "--emulate"},
         {CTL_EXIT_DONE_LINE, CTL_EXIT_USAGE_LINE, CTL_EXIT_NO_READER_LINE, CTL_EXIT_IO_ERROR_LINE},
         AddListOptions,
         ListReaders},
        {CtlCommand::Set,
         "set",
         "send the reader settings and wait for its acknowledgement; unset options take the "
         "configuration window's opening values",
         {"--json", "--config", "--emulate", "--emulate-answer"},
         {CTL_EXIT_DONE_LINE, CTL_EXIT_READER_FAILED_LINE, CTL_EXIT_USAGE_LINE,
          CTL_EXIT_NO_READER_LINE, CTL_EXIT_TIMEOUT_LINE, CTL_EXIT_IO_ERROR_LINE,
          CTL_EXIT_REFUSED_LINE, CTL_EXIT_SIGNAL_LINE},
         AddSetOptions,
         SetReaders},
        {CtlCommand::Baud,
         "baud",
         "print the reader's baud rate, or set it",
         {"--json", "--emulate"},
         {CTL_EXIT_DONE_LINE, CTL_EXIT_USAGE_LINE, CTL_EXIT_NO_READER_LINE, CTL_EXIT_IO_ERROR_LINE,
          CTL_EXIT_SIGNAL_LINE},
         AddBaudOptions,
         RunBaudRate},
        {CtlCommand::Monitor,
         "monitor",
         "print every input report with a timestamp until interrupted",
         {"--json", "--emulate"},
         {CTL_EXIT_STOPPED_LINE, CTL_EXIT_USAGE_LINE, CTL_EXIT_NO_READER_LINE,
          CTL_EXIT_IO_ERROR_LINE},
         AddMonitorOptions,
         MonitorSelectedReader},
        {CtlCommand::Watch,
         "watch",
         "configure every attached reader as set does, then each one as it is plugged in, one "
         "line per reader, until Ctrl+C or SIGTERM",
         {"--json", "--config", "--emulate", "--emulate-answer"},
         {CTL_EXIT_STOPPED_LINE, CTL_EXIT_ONCE_LINE, CTL_EXIT_USAGE_LINE, CTL_EXIT_IO_ERROR_LINE,
          CTL_EXIT_SECOND_SIGNAL_LINE},
         AddWatchOptions,
         WatchForReaders},
    };
    return s_commands;
}

int RunCtlCommand(const CCtlOptions& options, HidBackend& backend, std::ostream& out,
                  std::ostream& err, const std::atomic<int>& nStopSignal,
                  const CLoopWake* pStopWake) {
    CCtlReport report(options, out, err);
    ReaderSettings settings = options.settings;
    const CWipeOnExit wipeKey([&settings] { WipeCardKey(settings.abKey); });
    if (options.bCheckFiles)
        return CheckWatchFiles(options, report, err);
    if (!options.strKeyFile.empty()) {
        CKeyFileRead key = ReadKeyFile(options.strKeyFile, options.nCommand == CtlCommand::Watch);
        if (!key.strWarning.empty())
            err << FormatCtlWarning(EscapeControlCharactersKeepingBackslashes(key.strWarning))
                << std::flush;
        if (!key.abKey)
            return report.Refuse(CTL_EXIT_USAGE,
                                 options.strKeyFileOrigin.empty()
                                     ? EscapeControlCharactersKeepingBackslashes(key.strError)
                                     : options.strKeyFileOrigin + ": " +
                                           EscapeControlCharactersKeepingBackslashes(key.strError));
        settings.abKey = *key.abKey;
        WipeCardKey(*key.abKey);
    }
    const auto& commands = CtlCommandTable();
    const auto command =
        std::find_if(commands.begin(), commands.end(), [&options](const CCtlCommandEntry& entry) {
            return entry.nCommand == options.nCommand;
        });
    return command->pfnRun({options, settings, backend, out, err, nStopSignal, pStopWake, report});
}
