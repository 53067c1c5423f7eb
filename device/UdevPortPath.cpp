#include "device/UdevPortPath.h"

#include <libudev.h>

#include "device/UdevCallLock.h"

namespace {
std::string PropertyOf(udev_device* pDevice, const char* pszName) {
    const char* pszValue = pDevice ? udev_device_get_property_value(pDevice, pszName) : nullptr;
    return pszValue ? pszValue : "";
}
} // namespace

std::string FindPortPath(dev_t nodeNumber) {
    const std::lock_guard lock(UdevCallMutex());
    udev* pUdev = udev_new();
    if (!pUdev)
        return {};
    std::string strPort;
    if (udev_device* pNode = udev_device_new_from_devnum(pUdev, 'c', nodeNumber)) {
        strPort = PropertyOf(pNode, "ID_PATH");
        // The parent belongs to the node's device and is freed with it.
        if (strPort.empty())
            strPort = PropertyOf(
                udev_device_get_parent_with_subsystem_devtype(pNode, "usb", "usb_interface"),
                "ID_PATH");
        udev_device_unref(pNode);
    }
    udev_unref(pUdev);
    return strPort;
}
