#include "cli/CtlReaders.h"

#include <filesystem>

#include "cli/CtlOptions.h"
#include "device/HidStatus.h"
#include "device/ReaderIds.h"

namespace {
// A node given by another name, such as a symlink, is the same reader.
bool IsSameNode(const std::string& strGiven, const std::string& strPath) {
    std::error_code error;
    return strGiven == strPath || std::filesystem::equivalent(strGiven, strPath, error);
}

CReaderSelection Refuse(int nExitCode, std::string strError) {
    return {{}, nExitCode, std::move(strError)};
}
} // namespace

CReaderSelection SelectReaders(HidBackend& backend, const CCtlOptions& options) {
    const std::vector<HidDeviceInfo> readers =
        backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
    if (readers.empty())
        return Refuse(CTL_EXIT_NO_READER, "no reader attached");

    CReaderSelection selection;
    for (uint32_t i = 0; i < readers.size(); ++i)
        if (options.bAll || options.strDevice.empty() ||
            IsSameNode(options.strDevice, readers[i].strPath))
            selection.targets.push_back({i, readers[i]});

    if (selection.targets.empty())
        return Refuse(CTL_EXIT_NO_READER, "no reader at " + options.strDevice);
    if (selection.targets.size() > 1 && !options.bAll)
        return Refuse(CTL_EXIT_USAGE,
                      std::to_string(readers.size()) +
                          " readers attached; pick one with --device PATH (see tk318ctl list)" +
                          (options.nCommand == CtlCommand::Monitor ? "" : " or use --all"));
    return selection;
}

CReaderOutcome OpenReader(CHIDDevice& device, const CReaderTarget& target) {
    const uint8_t status = device.Open(target.nIndex, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0);
    switch (status) {
    case HID_DEVICE_SUCCESS:
        return {};
    case HID_DEVICE_NOT_FOUND:
        return {CTL_EXIT_NO_READER, "the reader is gone"};
    case HID_DEVICE_PERMISSION_DENIED:
        return {CTL_EXIT_IO_ERROR, "permission denied; install the udev rule " TK318_UDEV_RULE_FILE
                                   ", run 'sudo udevadm control --reload' and replug the reader"};
    default:
        return {CTL_EXIT_IO_ERROR,
                std::string("cannot open the reader: ") + DescribeHidStatus(status)};
    }
}
