#include "device/UdevPortPath.h"

#include <libudev.h>

namespace {
std::string PropertyOf(udev_device* pDevice, const char* pszName) {
    const char* pszValue = pDevice ? udev_device_get_property_value(pDevice, pszName) : nullptr;
    return pszValue ? pszValue : "";
}
} // namespace

std::string FindPortPath(udev_device* pNode) {
    const std::string strPort = PropertyOf(pNode, "ID_PATH");
    if (!strPort.empty())
        return strPort;
    // The parent belongs to the node's device and is freed with it.
    return PropertyOf(udev_device_get_parent_with_subsystem_devtype(pNode, "usb", "usb_interface"),
                      "ID_PATH");
}
