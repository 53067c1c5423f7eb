/*
 * Gives a backend its fallback behaviour, built on its own enumeration and its plain watch.
 * Opening and describing by path search a fresh list for an exact match, and the node watch wraps
 * the plain one.
 */
#include "device/HidBackend.h"

#include "device/HidStatus.h"

uint8_t HidBackend::OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                                   std::unique_ptr<HidConnection>& connection) {
    connection.reset();
    const std::vector<HidDeviceInfo> devices = EnumerateDevices(vid, pid);
    for (uint32_t i = 0; i < devices.size(); ++i)
        if (devices[i].strPath == strPath)
            return OpenDevice(i, vid, pid, connection);
    return HID_DEVICE_NOT_FOUND;
}

uint8_t HidBackend::OpenListedDevice(uint32_t index, uint16_t vid, uint16_t pid,
                                     std::unique_ptr<HidConnection>& connection) {
    connection.reset();
    const std::vector<HidDeviceInfo> devices = EnumerateDevices(vid, pid);
    if (index >= devices.size())
        return HID_DEVICE_NOT_FOUND;
    // A backend whose OpenDevice calls this must override OpenDevicePath: the default there calls
    // OpenDevice back, and the two would never end.
    return OpenDevicePath(devices[index].strPath, vid, pid, connection);
}

void HidBackend::WatchDeviceNodes(
    std::function<void(bool bArrived, const std::string& strPath)> onChange) {
    // Wrapped as below, an empty callback would become a callable one, and the watch would go on
    // instead of ending.
    if (!onChange) {
        WatchDevices({});
        return;
    }
    WatchDevices([onChange = std::move(onChange)](bool bArrived) { onChange(bArrived, {}); });
}

std::optional<HidDeviceInfo> HidBackend::DescribeDevicePath(const std::string& strPath,
                                                            uint16_t vid, uint16_t pid) {
    for (HidDeviceInfo& info : EnumerateDevices(vid, pid))
        if (info.strPath == strPath)
            return std::move(info);
    return std::nullopt;
}

bool HidBackend::IsDeviceNodeSettled(const std::string& /*strPath*/) {
    return true;
}

bool HidBackend::MayOpenDeviceNode(const std::string& /*strPath*/) {
    return false;
}

bool HidBackend::IsDeviceManagerBusy() {
    return false;
}
