/*
 * Prefers the node's own ID_PATH and falls back to the USB interface's; a null device or a
 * property udev lacks reads as empty.
 */
#include "device/UdevPortPath.h"

#include <libudev.h>

namespace {
std::string PropertyOf(udev_device* pDevice, const char* pszName) {
    const char* pszValue = pDevice ? udev_device_get_property_value(pDevice, pszName) : nullptr;
    return pszValue ? pszValue : "";
}
} // namespace

std::string FindPortPath(udev_device* pNode, udev_device* pUsbInterface) {
    const std::string strPort = PropertyOf(pNode, "ID_PATH");
    return strPort.empty() ? PropertyOf(pUsbInterface, "ID_PATH") : strPort;
}
