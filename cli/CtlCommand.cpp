#include "cli/CtlCommand.h"

#include <functional>
#include <string>

#include "cli/CtlReaders.h"
#include "cli/CtlReport.h"
#include "cli/KeyFile.h"
#include "cli/ReaderActions.h"
#include "cli/ReaderFilter.h"
#include "cli/ReaderMonitor.h"
#include "cli/ReaderWatch.h"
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

CReaderOutcome RunOnReader(const CCtlOptions& options, const ReaderSettings& settings,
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
    const CWipeOnExit wipeKey(
        [&settings] { WipeMemory(settings.abKey.data(), settings.abKey.size()); });
    if (!options.strKeyFile.empty()) {
        CKeyFileRead key = ReadKeyFile(options.strKeyFile);
        if (!key.strWarning.empty())
            err << "tk318ctl: warning: " << key.strWarning << std::endl;
        if (!key.abKey)
            return report.Refuse(CTL_EXIT_USAGE,
                                 options.strKeyFileOrigin.empty()
                                     ? key.strError
                                     : options.strKeyFileOrigin + ": " + key.strError);
        settings.abKey = *key.abKey;
        WipeMemory(key.abKey->data(), key.abKey->size());
    }
    if (options.nCommand == CtlCommand::Watch)
        return WatchReaders(options, settings, backend, out, err, nStopSignal, fdStopWake);

    const CReaderSelection selection = SelectReaders(backend, options);
    if (selection.nExitCode != CTL_EXIT_DONE)
        return report.Refuse(selection.nExitCode, selection.strError);

    for (const CReaderTarget& target : selection.targets) {
        if (const int nSignal = nStopSignal)
            return CTL_EXIT_SIGNAL_BASE + nSignal;
        const std::string& strPath = target.info.strPath;
        CHIDDevice device(backend);
        CReaderOutcome outcome = OpenAdmittedReader(device, target, options.filter);
        if (outcome.nExitCode == CTL_EXIT_DONE) {
            if (options.nCommand == CtlCommand::Monitor)
                return MonitorReader(device, strPath, options.bJson, out, err, nStopSignal);
            outcome =
                RunOnReader(options, settings, device, nStopSignal,
                            [&](const std::string& strText) { report.AddNote(strPath, strText); });
        }
        // Stopped: what is printed stays whole, and a document not yet printed is not begun.
        if (const int nSignal = nStopSignal)
            return CTL_EXIT_SIGNAL_BASE + nSignal;
        report.AddOutcome(strPath, outcome);
        if (report.IsOutputLost())
            break;
    }
    if (const int nSignal = nStopSignal)
        return CTL_EXIT_SIGNAL_BASE + nSignal;
    return report.Finish();
}
