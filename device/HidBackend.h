#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Bounded wait of one interrupt read on every backend; also the longest a stopping reader
// thread takes to notice on a connection that cannot be woken.
constexpr int HID_INTERRUPT_READ_TIMEOUT_MS = 200;
// A read's wait with no end: only a report, a failure or a wake ends it. Only for a connection
// that can be woken (HidConnection::CanWakeRead).
constexpr std::chrono::milliseconds HID_WAIT_FOREVER = std::chrono::milliseconds::max();
// The longest report hidraw hands over; a buffer of this size never cuts one.
constexpr uint32_t HID_MAX_REPORT_SIZE = 4096;

// One opened device. Safe for one thread that reads input reports beside one thread that
// writes output reports or makes control transfers. Statuses are those of HidStatus.h.
class HidConnection {
public:
    virtual ~HidConnection() = default;
    // Length of the longest input report, report id included.
    virtual uint16_t InputReportLength() = 0;
    // Waits a bounded time for one input report on the interrupt channel.
    virtual uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) = 0;
    // The same with a wait of the caller's choosing; zero only takes a report already there.
    virtual uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead,
                                    std::chrono::milliseconds wait) = 0;
    virtual uint8_t WriteOutputReport(const uint8_t* report, uint32_t size) = 0;
    // GET_REPORT(Input) on the control channel; byte 0 of the buffer names the report.
    virtual uint8_t GetInputReport(uint8_t* buffer, uint32_t size) = 0;
    // The same, telling how many bytes the device answered with, report id included.
    virtual uint8_t GetInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) = 0;
    // SET_REPORT(Output) on the control channel.
    virtual uint8_t SetOutputReport(const uint8_t* report, uint32_t size) = 0;

    // Whether WakeRead ends reads here, and a read may wait HID_WAIT_FOREVER. This default
    // cannot wake a read: its reads end within their own wait.
    virtual bool CanWakeRead() const { return false; }
    // From any thread: ends the read pending now at once, as a read that timed out; if none is
    // pending, the next read to begin. The wake is held until a read has returned through it,
    // so none is lost to the moment it comes at; wakes not yet taken count as one. A read that
    // finds a report or a failure returns that and leaves the wake for the next. This default
    // does nothing, so a pending read ends within its wait.
    virtual void WakeRead() {}

    // The USB port the opened node's device hangs on, as udev names it (ID_PATH), learnt from
    // the open node itself; empty when none is known. This default knows none.
    virtual std::string PortPath() const { return {}; }
    // The serial number the opened device gives; empty when it gives none. This default knows
    // none.
    virtual std::string SerialNumber() const { return {}; }
};

// What enumeration tells of one attached device.
struct HidDeviceInfo {
    std::string strPath;
    std::string strManufacturer;
    std::string strProduct;
    std::string strSerialNumber;
    std::string strPortPath; // udev's ID_PATH of its USB interface; empty when none is known
};

// A source of devices.
class HidBackend {
public:
    virtual ~HidBackend() = default;
    virtual uint32_t GetNumHidDevices(uint16_t vid, uint16_t pid) = 0;
    // Attached devices with these ids, in the order that OpenDevice counts them.
    virtual std::vector<HidDeviceInfo> EnumerateDevices(uint16_t vid, uint16_t pid) = 0;
    // Opens the index-th device with these ids. On failure the status tells "not found"
    // from "permission denied" from any other error, and the connection stays null.
    virtual uint8_t OpenDevice(uint32_t index, uint16_t vid, uint16_t pid,
                               std::unique_ptr<HidConnection>& connection) = 0;
    // Opens the device at this path, as EnumerateDevices gave it, if it still has these ids:
    // "not found" when it has gone, even if another device has taken its place. This
    // default looks the path up by enumerating again; a backend that can open a path
    // directly overrides it, so that a device plugged in meanwhile cannot be taken instead.
    virtual uint8_t OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                                   std::unique_ptr<HidConnection>& connection);
    // Arrival (true) or removal (false) of any HID device, called back on the thread that
    // asked, through its event loop. A new callback replaces the old; an empty one ends the
    // watch.
    virtual void WatchDevices(std::function<void(bool bArrived)> onChange) = 0;
    // The same, naming the node that came or went as EnumerateDevices names it. This default
    // names none (an empty path): the caller then looks at every attached device. A backend
    // that knows the node overrides it. Either watch replaces the other.
    virtual void
    WatchDeviceNodes(std::function<void(bool bArrived, const std::string& strPath)> onChange);
    // What EnumerateDevices tells of the device at this node, looked up for it alone; none when
    // no device with these ids is there. This default enumerates; a backend that can look one
    // node up overrides it, so that hearing of a node costs the same however many are attached.
    virtual std::optional<HidDeviceInfo> DescribeDevicePath(const std::string& strPath,
                                                            uint16_t vid, uint16_t pid);
    // Whether the system's device manager is done setting the node up (its owner and mode
    // among it), so that an open now is a fair try; while it is not, the arrival that the
    // watch names comes once it is. This default has no device manager: always true.
    virtual bool IsDeviceNodeSettled(const std::string& strPath);
    // Whether the node, as it is now (its owner, group and mode), lets this process open it to
    // read and write. Asked after an open was refused: the device manager may have lifted that
    // refusal since, whenever its event for the node comes. This default cannot look: false.
    virtual bool MayOpenDeviceNode(const std::string& strPath);
    // Whether the system's device manager still has events to work through (udev at boot):
    // a node refused now may be one whose rules it has yet to apply. This default has none.
    virtual bool IsDeviceManagerBusy();

    // The backend of this system (hidapi + udev, or Windows' own HID interface); defined by
    // the target that tk318_device_system names, which a program that calls it links.
    static HidBackend& System();

protected:
    // OpenDevice for a backend that opens a listed device by its path: the index-th of
    // EnumerateDevices, through OpenDevicePath.
    uint8_t OpenListedDevice(uint32_t index, uint16_t vid, uint16_t pid,
                             std::unique_ptr<HidConnection>& connection);
};
