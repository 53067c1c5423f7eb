#include "device/UdevNode.h"

#include <algorithm>
#include <functional>

#include <libudev.h>
#include <sys/stat.h>
#include <unistd.h>

#include "device/HidKernelIds.h"
#include "device/HidrawSysfs.h"
#include "device/UdevCallLock.h"
#include "device/UdevPortPath.h"

namespace {
// Calls use with the udev device of the character node with this device number, or with null.
template <typename Result>
Result WithDevice(dev_t nodeNumber, const std::function<Result(udev_device*)>& use) {
    const std::lock_guard lock(UdevCallMutex());
    udev* pUdev = udev_new();
    udev_device* pDevice = pUdev ? udev_device_new_from_devnum(pUdev, 'c', nodeNumber) : nullptr;
    Result result = use(pDevice);
    if (pDevice)
        udev_device_unref(pDevice);
    if (pUdev)
        udev_unref(pUdev);
    return result;
}

// The device number of the character node at strPath, if it is one.
std::optional<dev_t> CharacterNodeNumber(const std::string& strPath) {
    struct stat node {};
    if (stat(strPath.c_str(), &node) != 0 || !S_ISCHR(node.st_mode))
        return std::nullopt;
    return node.st_rdev;
}

// The same for the character node at strPath.
template <typename Result>
Result WithNodeDevice(const std::string& strPath, const std::function<Result(udev_device*)>& use) {
    const std::optional<dev_t> nodeNumber = CharacterNodeNumber(strPath);
    return nodeNumber ? WithDevice(*nodeNumber, use) : use(nullptr);
}

std::string Text(const char* psz) {
    return psz ? psz : "";
}

// The device, when it is of this subsystem and type; else null.
udev_device* OfType(udev_device* pDevice, const char* pszSubsystem, const char* pszType) {
    return pDevice && Text(udev_device_get_subsystem(pDevice)) == pszSubsystem &&
                   Text(udev_device_get_devtype(pDevice)) == pszType
               ? pDevice
               : nullptr;
}

// The hidraw node pNode, named strPath, when the kernel's name of the HID device above it
// gives these ids on the USB bus. The caller holds the udev lock.
std::optional<CHidrawNodeDescription> DescribeNodeDevice(udev_device* pNode,
                                                         const std::string& strPath, uint16_t vid,
                                                         uint16_t pid, bool bUdevDaemon) {
    if (!pNode || Text(udev_device_get_subsystem(pNode)) != "hidraw")
        return std::nullopt;
    // Parents belong to the child: not unreferenced here.
    udev_device* pHid = udev_device_get_parent_with_subsystem_devtype(pNode, "hid", nullptr);
    const std::optional<CHidKernelIds> ids =
        pHid ? ParseHidDeviceName(Text(udev_device_get_sysname(pHid))) : std::nullopt;
    if (!ids || !IsUsbDeviceWithIds(*ids, vid, pid))
        return std::nullopt;
    // A USB HID device hangs on its own USB interface, and that on its USB device; a device
    // made through uhid hangs on uhid, with no USB device, only the HID device's name and
    // unique id.
    udev_device* pInterface = OfType(udev_device_get_parent(pHid), "usb", "usb_interface");
    udev_device* pUsb =
        pInterface ? OfType(udev_device_get_parent(pInterface), "usb", "usb_device") : nullptr;
    CHidrawNodeDescription description{
        udev_device_get_devnum(pNode),
        Text(udev_device_get_syspath(pNode)),
        !bUdevDaemon || udev_device_get_is_initialized(pNode) > 0,
        {strPath, "", Text(udev_device_get_property_value(pHid, "HID_NAME")),
         Text(udev_device_get_property_value(pHid, "HID_UNIQ")), FindPortPath(pNode, pInterface)}};
    // A USB device names itself in its descriptors.
    if (pUsb) {
        HidDeviceInfo& info = description.info;
        info.strManufacturer = Text(udev_device_get_sysattr_value(pUsb, "manufacturer"));
        info.strProduct = Text(udev_device_get_sysattr_value(pUsb, "product"));
        if (const char* pszSerial = udev_device_get_sysattr_value(pUsb, "serial"))
            info.strSerialNumber = pszSerial;
    }
    return description;
}
} // namespace

bool IsUdevDaemonRunning() {
    return access("/run/udev/control", F_OK) == 0;
}

std::vector<CHidrawNodeDescription> DescribeHidrawNodes(uint16_t vid, uint16_t pid) {
    const std::vector<std::string> sysPaths = ListHidrawSysPaths(vid, pid);
    const bool bUdevDaemon = IsUdevDaemonRunning();
    std::vector<CHidrawNodeDescription> descriptions;
    const std::lock_guard lock(UdevCallMutex());
    udev* pUdev = udev_new();
    if (!pUdev)
        return descriptions;
    for (const std::string& strSysPath : sysPaths) {
        udev_device* pNode = udev_device_new_from_syspath(pUdev, strSysPath.c_str());
        if (!pNode)
            continue;
        const char* pszPath = udev_device_get_devnode(pNode);
        std::optional<CHidrawNodeDescription> description =
            pszPath ? DescribeNodeDevice(pNode, pszPath, vid, pid, bUdevDaemon) : std::nullopt;
        if (description)
            descriptions.push_back(std::move(*description));
        udev_device_unref(pNode);
    }
    udev_unref(pUdev);
    std::sort(descriptions.begin(), descriptions.end(),
              [](const auto& a, const auto& b) { return a.info.strPath < b.info.strPath; });
    return descriptions;
}

std::optional<CHidrawNodeDescription> DescribeHidrawNode(const std::string& strPath, uint16_t vid,
                                                         uint16_t pid) {
    const std::optional<dev_t> nodeNumber = CharacterNodeNumber(strPath);
    return nodeNumber ? DescribeHidrawDevice(*nodeNumber, strPath, vid, pid) : std::nullopt;
}

std::optional<CHidrawNodeDescription>
DescribeHidrawDevice(dev_t nodeNumber, const std::string& strPath, uint16_t vid, uint16_t pid) {
    const bool bUdevDaemon = IsUdevDaemonRunning();
    return WithDevice<std::optional<CHidrawNodeDescription>>(nodeNumber, [&](udev_device* pNode) {
        return DescribeNodeDevice(pNode, strPath, vid, pid, bUdevDaemon);
    });
}

bool IsHidrawNodeSettled(const std::string& strPath) {
    // Without the daemon nobody sets the node up: what it is now is what it stays.
    if (!IsUdevDaemonRunning())
        return true;
    return WithNodeDevice<bool>(strPath, [](udev_device* pNode) {
        return !pNode || udev_device_get_is_initialized(pNode) > 0;
    });
}

bool IsUdevBusy() {
    if (!IsUdevDaemonRunning())
        return false;
    const std::lock_guard lock(UdevCallMutex());
    udev* pUdev = udev_new();
    udev_queue* pQueue = pUdev ? udev_queue_new(pUdev) : nullptr;
    const bool bBusy = pQueue && udev_queue_get_queue_is_empty(pQueue) == 0;
    if (pQueue)
        udev_queue_unref(pQueue);
    if (pUdev)
        udev_unref(pUdev);
    return bBusy;
}
