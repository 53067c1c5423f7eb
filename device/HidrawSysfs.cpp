#include "device/HidrawSysfs.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#include <climits>

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// Where a link points, as it is written; empty when it is no link. One system call, where
// std::filesystem::read_symlink makes two: sysfs is read a few links for every node.
std::string ReadLink(const std::string& strLink) {
    char target[PATH_MAX];
    const ssize_t count = ::readlink(strLink.c_str(), target, sizeof target);
    if (count <= 0 || static_cast<size_t>(count) == sizeof target)
        return {};
    return std::string(target, static_cast<size_t>(count));
}

// The absolute path with no empty, "." or ".." parts, as sysfs's links are followed: every part
// of them is a folder, no link. Plain text work, where std::filesystem's lexically_normal costs
// more than the readlink before it.
std::string NormalPath(std::string_view path) {
    std::string strNormal;
    while (!path.empty()) {
        const size_t nEnd = std::min(path.find('/'), path.size());
        const std::string_view part = path.substr(0, nEnd);
        path.remove_prefix(std::min(nEnd + 1, path.size()));
        if (part == "..")
            strNormal.erase(std::min(strNormal.rfind('/'), strNormal.size()));
        else if (!part.empty() && part != ".")
            (strNormal += '/') += part;
    }
    return strNormal.empty() ? "/" : strNormal;
}

// The whole file, as the kernel gives an attribute; none when it cannot be read.
std::optional<std::string> ReadSysfsFile(const std::string& strPath) {
    const int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string strText;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0 || (count < 0 && errno == EINTR))
        strText.append(buffer, static_cast<size_t>(std::max<ssize_t>(count, 0)));
    ::close(fd);
    if (count < 0)
        return std::nullopt;
    return strText;
}

// An attribute's value without the line end the kernel adds.
std::optional<std::string> ReadSysfsAttribute(const std::string& strPath) {
    std::optional<std::string> strValue = ReadSysfsFile(strPath);
    while (strValue && !strValue->empty() && (strValue->back() == '\n' || strValue->back() == '\r'))
        strValue->pop_back();
    return strValue;
}

// A uevent's KEY=value lines; a key given twice keeps its last value, as udev keeps it.
std::map<std::string, std::string, std::less<>> ReadUevent(const std::string& strDevice) {
    std::map<std::string, std::string, std::less<>> properties;
    const std::optional<std::string> strText = ReadSysfsFile(strDevice + "/uevent");
    if (!strText)
        return properties;
    std::string_view text = *strText;
    while (!text.empty()) {
        const size_t nEnd = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, nEnd);
        text.remove_prefix(std::min(nEnd + 1, text.size()));
        if (const size_t nEqual = line.find('='); nEqual != std::string_view::npos)
            properties.insert_or_assign(std::string(line.substr(0, nEqual)),
                                        std::string(line.substr(nEqual + 1)));
    }
    return properties;
}

std::string Property(const std::map<std::string, std::string, std::less<>>& properties,
                     std::string_view key) {
    const auto found = properties.find(key);
    return found == properties.end() ? std::string() : found->second;
}

// The subsystem a device belongs to: the name its subsystem link leads to.
std::string Subsystem(const std::filesystem::path& device) {
    const std::string strTarget = ReadLink((device / "subsystem").string());
    return strTarget.substr(std::min(strTarget.rfind('/') + 1, strTarget.size()));
}

// The device when it is of the USB subsystem with this DEVTYPE; else empty.
std::filesystem::path UsbOfType(const std::filesystem::path& device, std::string_view type) {
    if (device.empty() || Subsystem(device) != "usb" ||
        Property(ReadUevent(device.string()), "DEVTYPE") != type)
        return {};
    return device;
}

// Where the link leads, as /sys/devices/...; empty when it is no link (or gone).
std::string ResolveSysfsLink(const std::string& strLink) {
    const std::string strTarget = ReadLink(strLink);
    if (strTarget.empty())
        return {};
    if (strTarget.front() == '/')
        return NormalPath(strTarget);
    return NormalPath(strLink.substr(0, strLink.rfind('/') + 1) + strTarget);
}
} // namespace

std::vector<std::string> ListHidrawSysPaths(uint16_t vid, uint16_t pid,
                                            const std::string& strSysfs) {
    std::vector<std::string> sysPaths;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(strSysfs + "/class/hidraw", error)) {
        const std::filesystem::path node = ResolveSysfsLink(entry.path().string());
        if (node.empty())
            continue;
        // A node's device is HIDDEVICE/hidraw/hidrawN. Where the folder above is not named as
        // the kernel names a HID device, the node's own description judges it.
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

std::optional<CHidrawSysfsNode> ReadHidrawSysfsNode(const std::string& strSysPath) {
    const std::filesystem::path node = strSysPath;
    if (Subsystem(node) != "hidraw")
        return std::nullopt;
    const auto nodeEvent = ReadUevent(strSysPath);
    const std::string strDevName = Property(nodeEvent, "DEVNAME");
    unsigned nMajor = 0;
    unsigned nMinor = 0;
    try {
        nMajor = static_cast<unsigned>(std::stoul(Property(nodeEvent, "MAJOR")));
        nMinor = static_cast<unsigned>(std::stoul(Property(nodeEvent, "MINOR")));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (strDevName.empty())
        return std::nullopt;
    // The HID device above the node: the nearest parent of the hid subsystem.
    std::filesystem::path hid = node.parent_path();
    while (hid.has_relative_path() && Subsystem(hid) != "hid")
        hid = hid.parent_path();
    if (!hid.has_relative_path())
        return std::nullopt;
    const std::optional<CHidKernelIds> ids = ParseHidDeviceName(hid.filename().string());
    if (!ids)
        return std::nullopt;
    const auto hidEvent = ReadUevent(hid.string());
    // A USB HID device hangs on its own USB interface, and that on its USB device; a device
    // made through uhid hangs on uhid, with no USB device.
    const std::filesystem::path interface = UsbOfType(hid.parent_path(), "usb_interface");
    const std::filesystem::path usb =
        interface.empty() ? interface : UsbOfType(interface.parent_path(), "usb_device");
    return CHidrawSysfsNode{
        .nodeNumber = makedev(nMajor, nMinor),
        .strSysPath = strSysPath,
        .strDevNode = "/dev/" + strDevName,
        .ids = *ids,
        .strName = Property(hidEvent, "HID_NAME"),
        .strUniq = Property(hidEvent, "HID_UNIQ"),
        .strUsbInterfacePath = interface.string(),
        .bOnUsbDevice = !usb.empty(),
        .strManufacturer = usb.empty() ? "" : ReadSysfsAttribute(usb / "manufacturer").value_or(""),
        .strProduct = usb.empty() ? "" : ReadSysfsAttribute(usb / "product").value_or(""),
        .strUsbSerial = usb.empty() ? std::nullopt : ReadSysfsAttribute(usb / "serial")};
}
