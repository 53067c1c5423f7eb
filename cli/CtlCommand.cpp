#include "cli/CtlCommand.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/CardKey.h"
#include "cli/CtlReaders.h"
#include "cli/CtlReport.h"
#include "cli/KeyFile.h"
#include "cli/ReaderActions.h"
#include "cli/ReaderFilter.h"
#include "cli/ReaderJobs.h"
#include "cli/ReaderMonitor.h"
#include "cli/ReaderWatch.h"
#include "cli/StopSignal.h"
#include "cli/WatchFileCheck.h"
#include "device/ReaderIds.h"
#include "protocol/SecretMemory.h"

namespace {
int ListReaders(HidBackend& backend, CCtlReport& report) {
    const std::vector<HidDeviceInfo> readers =
        backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
    if (readers.empty())
        return report.Refuse(CTL_EXIT_NO_READER, "no reader attached");
    for (const HidDeviceInfo& info : readers)
        report.AddReader(info);
    return report.Finish();
}

CReaderOutcome RunCommand(const CCtlOptions& options, const ReaderSettings& settings,
                          CHIDDevice& device, const std::atomic<int>& nStopSignal,
                          const std::function<void(const std::string&)>& note) {
    if (options.nCommand == CtlCommand::Set)
        return SendReaderSettings(device, settings, options.timeout, nStopSignal, note);
    if (options.nBaudRate)
        return WriteReaderBaudRate(device, *options.nBaudRate);
    return ReadReaderBaudRate(device);
}
} // namespace

int RunCtlCommand(const CCtlOptions& options, HidBackend& backend, std::ostream& out,
                  std::ostream& err, const std::atomic<int>& nStopSignal, int fdStopWake) {
    CCtlReport report(options, out, err);
    if (options.nCommand == CtlCommand::List)
        return ListReaders(backend, report);

    ReaderSettings settings = options.settings;
    const CWipeOnExit wipeKey([&settings] { WipeCardKey(settings.abKey); });
    if (options.bCheckFiles)
        return CheckWatchFiles(options, report, err);
    if (!options.strKeyFile.empty()) {
        CKeyFileRead key = ReadKeyFile(options.strKeyFile, options.nCommand == CtlCommand::Watch);
        if (!key.strWarning.empty())
            err << "tk318ctl: warning: " << key.strWarning << std::endl;
        if (!key.abKey)
            return report.Refuse(CTL_EXIT_USAGE,
                                 options.strKeyFileOrigin.empty()
                                     ? key.strError
                                     : options.strKeyFileOrigin + ": " + key.strError);
        settings.abKey = *key.abKey;
        WipeCardKey(*key.abKey);
    }
    if (options.nCommand == CtlCommand::Watch)
        return WatchReaders(options, settings, backend, out, err, nStopSignal, fdStopWake);

    const CReaderSelection selection = SelectReaders(backend, options);
    if (selection.nExitCode != CTL_EXIT_DONE)
        return report.Refuse(selection.nExitCode, selection.strError);

    if (options.nCommand == CtlCommand::Monitor) {
        const CReaderTarget& target = selection.targets.front();
        CHIDDevice device(backend);
        const CReaderOutcome outcome = OpenReader(device, target);
        if (outcome.nExitCode == CTL_EXIT_DONE)
            return MonitorReader(device, target.info.strPath, options.bJson, out, err, nStopSignal);
        report.AddOutcome(target.info.strPath, outcome);
        return report.Finish();
    }

    // Their notes may come from any reader's thread.
    std::mutex noteMutex;
    const auto runOn = [&](const CReaderTarget& target) {
        return RunOnReader(backend, target, options.filter, [&](CHIDDevice& device) {
            return RunCommand(options, settings, device, nStopSignal,
                              [&](const std::string& strText) {
                                  std::lock_guard lock(noteMutex);
                                  report.AddNote(target.info.strPath, strText);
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
    if (const int nSignal = nStopSignal)
        return CTL_EXIT_SIGNAL_BASE + nSignal;
    // In node order, whichever answered first.
    for (size_t i = 0; i < outcomes.size() && !report.IsOutputLost(); ++i)
        report.AddOutcome(selection.targets[i].info.strPath, outcomes[i]);
    return report.Finish();
}
