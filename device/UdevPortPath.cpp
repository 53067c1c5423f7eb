#include "device/UdevPortPath.h"

#include <libudev.h>

namespace {
// The udev device at this sysfs path, unreferenced when it goes out of scope.
class CUdevDevice {
public:
    CUdevDevice(udev* pUdev, const std::string& strSysPath)
        : m_pDevice(pUdev && !strSysPath.empty()
                        ? udev_device_new_from_syspath(pUdev, strSysPath.c_str())
                        : nullptr) {}
    ~CUdevDevice() {
        if (m_pDevice)
            udev_device_unref(m_pDevice);
    }
    CUdevDevice(const CUdevDevice&) = delete;
    CUdevDevice& operator=(const CUdevDevice&) = delete;

    udev_device* Get() const { return m_pDevice; }

    std::string Property(const char* pszName) const {
        const char* pszValue =
            m_pDevice ? udev_device_get_property_value(m_pDevice, pszName) : nullptr;
        return pszValue ? pszValue : "";
    }

private:
    udev_device* const m_pDevice;
};
} // namespace

CUdevNodeRecord ReadUdevNodeRecord(udev* pUdev, const std::string& strNodeSysPath,
                                   const std::string& strUsbInterfaceSysPath) {
    const CUdevDevice node(pUdev, strNodeSysPath);
    CUdevNodeRecord record{node.Get() && udev_device_get_is_initialized(node.Get()) > 0,
                           node.Property("ID_PATH")};
    if (record.strPortPath.empty())
        record.strPortPath = CUdevDevice(pUdev, strUsbInterfaceSysPath).Property("ID_PATH");
    return record;
}
