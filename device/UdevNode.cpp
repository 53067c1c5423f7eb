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

// The hidraw node at its sysfs path, named strPath, when the kernel's name of the HID device
// above it gives these ids on the USB bus. Its port and whether udev is done with it come from
// udev's database where a daemon runs (pUdev, with the udev lock held); with none, udev has no
// record of it, and nobody will add to what sysfs tells.
std::optional<CHidrawNodeDescription> DescribeSysfsNode(const std::string& strSysPath,
                                                        const std::string* pstrPath, uint16_t vid,
                                                        uint16_t pid, udev* pUdev) {
    const std::optional<CHidrawSysfsNode> node = ReadHidrawSysfsNode(strSysPath);
    if (!node || !IsUsbDeviceWithIds(node->ids, vid, pid))
        return std::nullopt;
    const CUdevNodeRecord record =
        pUdev ? ReadUdevNodeRecord(pUdev, node->strSysPath, node->strUsbInterfacePath)
              : CUdevNodeRecord{true, ""};
    CHidrawNodeDescription description{node->nodeNumber,
                                       node->strSysPath,
                                       record.bInitialized,
                                       {pstrPath ? *pstrPath : node->strDevNode, "", node->strName,
                                        node->strUniq, record.strPortPath}};
    // A USB device names itself in its descriptors.
    if (node->bOnUsbDevice) {
        HidDeviceInfo& info = description.info;
        info.strManufacturer = node->strManufacturer;
        info.strProduct = node->strProduct;
        if (node->strUsbSerial)
            info.strSerialNumber = *node->strUsbSerial;
    }
    return description;
}

// Calls describe with a udev context where a daemon runs, holding the udev lock; else with null,
// and no lock: nothing of libudev is called then.
template <typename Result>
Result WithUdevWhereDaemonRuns(const std::function<Result(udev*)>& describe) {
    if (!IsUdevDaemonRunning())
        return describe(nullptr);
    const std::lock_guard lock(UdevCallMutex());
    udev* pUdev = udev_new();
    Result result = describe(pUdev);
    if (pUdev)
        udev_unref(pUdev);
    return result;
}
} // namespace

bool IsUdevDaemonRunning() {
    return access("/run/udev/control", F_OK) == 0;
}

std::vector<CHidrawNodeDescription> DescribeHidrawNodes(uint16_t vid, uint16_t pid) {
    const std::vector<std::string> sysPaths = ListHidrawSysPaths(vid, pid);
    std::vector<CHidrawNodeDescription> descriptions =
        WithUdevWhereDaemonRuns<std::vector<CHidrawNodeDescription>>([&](udev* pUdev) {
            std::vector<CHidrawNodeDescription> described;
            for (const std::string& strSysPath : sysPaths)
                if (std::optional<CHidrawNodeDescription> description =
                        DescribeSysfsNode(strSysPath, nullptr, vid, pid, pUdev))
                    described.push_back(std::move(*description));
            return described;
        });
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
    const std::string strSysPath = FindCharacterDeviceSysPath(nodeNumber);
    if (strSysPath.empty())
        return std::nullopt;
    return WithUdevWhereDaemonRuns<std::optional<CHidrawNodeDescription>>(
        [&](udev* pUdev) { return DescribeSysfsNode(strSysPath, &strPath, vid, pid, pUdev); });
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
