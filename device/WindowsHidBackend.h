#pragma once

#include <memory>

#include "device/HidBackend.h"

class CWindowsDeviceWatch;

// The real devices of this system, through Windows' own HID interface: SetupAPI lists them, each
// open is a handle of its own, and device notifications tell of plug and unplug.
class CWindowsHidBackend : public HidBackend {
public:
    CWindowsHidBackend();
    ~CWindowsHidBackend() override;

    uint32_t GetNumHidDevices(uint16_t vid, uint16_t pid) override;
    std::vector<HidDeviceInfo> EnumerateDevices(uint16_t vid, uint16_t pid) override;
    uint8_t OpenDevice(uint32_t index, uint16_t vid, uint16_t pid,
                       std::unique_ptr<HidConnection>& connection) override;
    uint8_t OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                           std::unique_ptr<HidConnection>& connection) override;
    void WatchDevices(std::function<void(bool bArrived)> onChange) override;
    void WatchDeviceNodes(
        std::function<void(bool bArrived, const std::string& strPath)> onChange) override;
    std::optional<HidDeviceInfo> DescribeDevicePath(const std::string& strPath, uint16_t vid,
                                                    uint16_t pid) override;
    bool MayOpenDeviceNode(const std::string& strPath) override;

private:
    std::unique_ptr<CWindowsDeviceWatch> m_pWatch;
};
