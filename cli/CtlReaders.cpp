#include "cli/CtlReaders.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "cli/CtlOptions.h"
#include "cli/NodeIdentity.h"
#include "cli/ReaderFilter.h"
#include "cli/ReportText.h"
#include "device/HidStatus.h"
#include "device/ReaderIds.h"
#include "protocol/PermissionHint.h"

namespace {
// Whether --device names this reader: by its port, its serial number or its node.
bool IsNamedBy(const std::string& strDevice, const HidDeviceInfo& reader) {
    for (const auto& [pszPrefix, strValue] :
         {std::pair{DEVICE_PORT_PREFIX, &reader.strPortPath},
          std::pair{DEVICE_SERIAL_PREFIX, &reader.strSerialNumber}}) {
        const std::string_view prefix = pszPrefix;
        if (strDevice.starts_with(prefix))
            return strDevice.substr(prefix.size()) == *strValue;
    }
    return IsSameNode(strDevice, reader.strPath);
}

CReaderSelection Refuse(int nExitCode, std::string strError) {
    return {{}, nExitCode, std::move(strError)};
}

// The hint on one line, which names the node already: sentences, each whole line quoted.
std::string FormatPermissionHint(const std::string& strNode) {
    std::string strLine;
    for (const CHintParagraph& paragraph :
         DescribePermissionDenied({}, ReadNodeAccessFacts(strNode, UdevRuleDirs()))) {
        if (!strLine.empty())
            strLine += ' ';
        strLine += paragraph.strText;
        for (size_t i = 0; i < paragraph.astrWholeLines.size(); ++i)
            strLine += (i == 0 ? ": '" : "' and '") + paragraph.astrWholeLines[i];
        strLine += paragraph.astrWholeLines.empty() ? "." : "'.";
    }
    // Lower case after the node, as every other message of a reader's line.
    strLine[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(strLine[0])));
    return strLine;
}
} // namespace

CReaderSelection SelectReaders(HidBackend& backend, const CCtlOptions& options) {
    const std::vector<HidDeviceInfo> readers =
        backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
    if (readers.empty())
        return Refuse(CTL_EXIT_NO_READER, "no reader attached");

    CReaderSelection selection;
    for (const HidDeviceInfo& reader : readers)
        if (options.bAll || options.strDevice.empty() || IsNamedBy(options.strDevice, reader))
            selection.targets.push_back({reader});

    // The value given is not shown: it may be the card key typed in the wrong place.
    if (selection.targets.empty())
        return Refuse(CTL_EXIT_NO_READER, "no reader at the --device given");
    if (selection.targets.size() > 1 && !options.strDevice.empty())
        return Refuse(CTL_EXIT_USAGE, std::to_string(selection.targets.size()) +
                                          " readers answer to the --device given; pick one by "
                                          "its node or port (see tk318ctl list)");
    if (selection.targets.size() > 1 && !options.bAll)
        return Refuse(CTL_EXIT_USAGE,
                      std::to_string(readers.size()) +
                          " readers attached; pick one with --device PATH (see tk318ctl list)" +
                          (options.nCommand == CtlCommand::Monitor ? "" : " or use --all"));
    return selection;
}

CReaderOutcome OpenReader(CHIDDevice& device, const CReaderTarget& target) {
    // By its node, not its place in the list: the list may have changed since.
    const uint8_t status =
        device.OpenPath(target.info.strPath, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0);
    switch (status) {
    case HID_DEVICE_SUCCESS:
        return {};
    case HID_DEVICE_NOT_FOUND:
        return {CTL_EXIT_NO_READER, "the reader is gone"};
    case HID_DEVICE_PERMISSION_DENIED: {
        CReaderOutcome outcome(CTL_EXIT_IO_ERROR, FormatPermissionHint(target.info.strPath));
        outcome.bAccessDenied = true;
        return outcome;
    }
    default:
        return {CTL_EXIT_IO_ERROR,
                std::string("cannot open the reader: ") + DescribeHidStatus(status)};
    }
}

CReaderOutcome RunOnReader(HidBackend& backend, const CReaderTarget& target,
                           const CReaderFilter& filter,
                           const std::function<CReaderOutcome(CHIDDevice&)>& command) {
    CHIDDevice device(backend);
    const CReaderOutcome opened = OpenAdmittedReader(device, target, filter);
    if (opened.nExitCode != CTL_EXIT_DONE)
        return opened;
    return command(device);
}
