#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include <QObject>

#include "device/EmulatedDevice.h"
#include "device/HidBackend.h"

// A complete software TK318 (and any other HID devices) behind the backend seam: for every
// test, and for trying the tools without a reader. Attach and Detach fire the watch as a
// plug or unplug would, through the event loop of the thread that started the watch.
class EmulatedHidBackend : public HidBackend {
public:
    using DeviceId = int;

    EmulatedHidBackend();
    ~EmulatedHidBackend() override;

    DeviceId AttachReader();
    // A reader that names itself so; its path is the backend's own.
    DeviceId AttachReader(std::string strManufacturer, std::string strProduct,
                          std::string strSerialNumber);
    // A reader with this serial number that answers so from the moment it is plugged in.
    DeviceId AttachReader(std::string strSerialNumber, ReaderAnswer nAnswer);
    // A reader on this USB port (empty: on none, as a uhid reader) with this serial number.
    // Every other device's port is "emulated-port-" and its id.
    DeviceId AttachReaderOnPort(std::string strPortPath, std::string strSerialNumber);
    // The same, as a node that the device manager has not set up yet (udev at boot, say):
    // listed, but not settled and its arrival not heard until SettleDevice.
    DeviceId AttachUnsettledReader(std::string strSerialNumber, ReaderAnswer nAnswer);
    // The device manager's event for the node: it is settled, and its arrival is heard, again
    // if it was heard already (udev's "change").
    void SettleDevice(DeviceId id);
    DeviceId AttachDevice(uint16_t vid, uint16_t pid, const std::string& strProduct);
    void Detach(DeviceId id);
    // An attached device, or one detached but still held by a connection.
    CEmulatedDevice& Device(DeviceId id);
    // The next OpenDevice fails with this status.
    void FailNextOpen(uint8_t status);
    // Whether the emulated device manager has events to work through, as udev at boot.
    void SetDeviceManagerBusy(bool bBusy);
    // Every open of this device fails with this status, until told HID_DEVICE_SUCCESS.
    void FailOpens(DeviceId id, uint8_t status);
    uint32_t OpenCount() const;        // successful opens so far
    uint32_t EnumerationCount() const; // calls of EnumerateDevices so far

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
    // True for an attached node unless FailOpens refuses it with "permission denied".
    bool MayOpenDeviceNode(const std::string& strPath) override;
    bool IsDeviceManagerBusy() override;

private:
    std::vector<std::shared_ptr<CEmulatedDevice>> AttachedMatching(uint16_t vid, uint16_t pid);
    // A non-empty prefix gives the device the serial number prefix + its id; no port gives it
    // the port named after its id.
    DeviceId Attach(uint16_t vid, uint16_t pid, HidDeviceInfo info, bool bIsReader,
                    const std::string& strSerialPrefix,
                    ReaderAnswer nAnswer = ReaderAnswer::Acknowledge,
                    std::optional<std::string> strPortPath = std::nullopt, bool bSettled = true);
    // Opens the device found, or none; m_mutex held.
    uint8_t OpenFound(const std::shared_ptr<CEmulatedDevice>& pDevice,
                      std::unique_ptr<HidConnection>& connection);
    void NotifyChange(bool bArrived, const std::string& strPath);
    // On the watching thread: hands the changes posted so far to the watch.
    void DeliverChanges();

    mutable std::mutex m_mutex;
    std::map<DeviceId, std::shared_ptr<CEmulatedDevice>> m_devices; // ids ascend in plug order
    std::map<DeviceId, std::shared_ptr<CEmulatedDevice>> m_detached;
    DeviceId m_nNextId = 0;
    std::optional<uint8_t> m_nFailNextOpen;
    std::map<std::string, uint8_t> m_failingOpens; // by path
    std::set<std::string> m_unsettled;             // paths
    bool m_bDeviceManagerBusy = false;
    uint32_t m_nOpenCount = 0;
    uint32_t m_nEnumerationCount = 0;

    std::function<void(bool, const std::string&)> m_onChange;
    std::unique_ptr<QObject> m_pWatchContext;                  // lives on the watching thread
    std::deque<std::pair<bool, std::string>> m_pendingChanges; // posted, not yet delivered
};
