#include "device/HidrawSysfs.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include <sys/sysmacros.h>

#include "device/HidKernelIds.h"

namespace {
// Where the link leads, as /sys/devices/...; empty when it is no link (or gone).
std::string ResolveSysfsLink(const std::filesystem::path& link) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    if (error)
        return {};
    return (link.parent_path() / target).lexically_normal().string();
}
} // namespace

std::vector<std::string> ListHidrawSysPaths(uint16_t vid, uint16_t pid,
                                            const std::string& strSysfs) {
    std::vector<std::string> sysPaths;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(strSysfs + "/class/hidraw", error)) {
        const std::filesystem::path node = ResolveSysfsLink(entry.path());
        if (node.empty())
            continue;
        // A node's device is HIDDEVICE/hidraw/hidrawN. Where the folder above is not named as
        // the kernel names a HID device, udev's description of the node judges it.
        const std::optional<CHidKernelIds> ids =
            ParseHidDeviceName(node.parent_path().parent_path().filename().string());
        if (!ids || IsUsbDeviceWithIds(*ids, vid, pid))
            sysPaths.push_back(node.string());
    }
    return sysPaths;
}

std::string FindCharacterDeviceSysPath(dev_t nodeNumber, const std::string& strSysfs) {
    return ResolveSysfsLink(strSysfs + "/dev/char/" + std::to_string(major(nodeNumber)) + ':' +
                            std::to_string(minor(nodeNumber)));
}
