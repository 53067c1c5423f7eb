#include "cli/CtlCommand.h"

#include "cli/CtlReaders.h"
#include "cli/CtlReport.h"
#include "cli/KeyFile.h"
#include "cli/ReaderActions.h"
#include "cli/ReaderMonitor.h"
#include "device/ReaderIds.h"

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
                           CHIDDevice& device) {
    if (options.nCommand == CtlCommand::Set)
        return SendReaderSettings(device, settings, options.timeout);
    if (options.nBaudRate)
        return WriteReaderBaudRate(device, *options.nBaudRate);
    return ReadReaderBaudRate(device);
}
} // namespace

int RunCtlCommand(const CCtlOptions& options, HidBackend& backend, std::ostream& out,
                  std::ostream& err, const std::atomic<bool>& bStop) {
    CCtlReport report(options, out, err);
    if (options.nCommand == CtlCommand::List)
        return ListReaders(backend, report);

    ReaderSettings settings = options.settings;
    if (!options.strKeyFile.empty()) {
        const CKeyFileRead key = ReadKeyFile(options.strKeyFile);
        if (!key.strWarning.empty())
            err << "tk318ctl: warning: " << key.strWarning << std::endl;
        if (!key.abKey)
            return report.Refuse(CTL_EXIT_USAGE, key.strError);
        settings.abKey = *key.abKey;
    }

    const CReaderSelection selection = SelectReaders(backend, options);
    if (selection.nExitCode != CTL_EXIT_DONE)
        return report.Refuse(selection.nExitCode, selection.strError);

    for (const CReaderTarget& target : selection.targets) {
        CHIDDevice device(backend);
        CReaderOutcome outcome = OpenReader(device, target);
        if (outcome.nExitCode == CTL_EXIT_DONE) {
            if (options.nCommand == CtlCommand::Monitor)
                return MonitorReader(device, target.info.strPath, options.bJson, out, err, bStop);
            outcome = RunOnReader(options, settings, device);
        }
        report.AddOutcome(target.info.strPath, outcome);
    }
    return report.Finish();
}
