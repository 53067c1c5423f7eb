#pragma once

#include <memory>

#include <sys/types.h>

#include "device/HidBackend.h"
#include "device/KnownHidrawNodes.h"

class CUdevDeviceWatch;

// The real devices of this system: hidapi on the hidraw nodes, with the hidraw ioctls for
// what hidapi 0.13 lacks, and libudev for plug and unplug.
class CHidApiBackend : public HidBackend {
public:
    CHidApiBackend();
    ~CHidApiBackend() override;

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
    bool IsDeviceNodeSettled(const std::string& strPath) override;
    bool MayOpenDeviceNode(const std::string& strPath) override; // HidApiBackend_NodeAccess.cpp
    bool IsDeviceManagerBusy() override;

private:
    // The port and serial number of the open node with this device number.
    std::optional<HidDeviceInfo> DescribeOpenedNode(dev_t nodeNumber, const std::string& strPath,
                                                    uint16_t vid, uint16_t pid);
    // The description's device, kept for the opens to come.
    std::optional<HidDeviceInfo> Remember(const std::optional<CHidrawNodeDescription>& description);

    std::unique_ptr<CUdevDeviceWatch> m_pWatch;
    CKnownHidrawNodes m_knownNodes;
};
