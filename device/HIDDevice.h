#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/HidBackend.h"

// The program's one device object. Status 0 is success (HidStatus.h). Open and Close are
// never called while another thread uses the object; the report transfers follow the
// threading contract of HidConnection.
class CHIDDevice {
public:
    explicit CHIDDevice(HidBackend& backend = HidBackend::System());
    virtual ~CHIDDevice();
    CHIDDevice(const CHIDDevice&) = delete;
    CHIDDevice& operator=(const CHIDDevice&) = delete;

    // numInputBuffers is accepted for the interface's sake; the backend keeps its own queue.
    uint8_t Open(uint32_t deviceIndex, uint16_t vid, uint16_t pid, uint16_t numInputBuffers);
    // The device at this path, as enumeration gave it, and only while it has these ids.
    uint8_t OpenPath(const std::string& strPath, uint16_t vid, uint16_t pid,
                     uint16_t numInputBuffers);
    uint8_t Close();
    bool IsOpened() const;
    // 0 while not open.
    uint16_t GetInputReportBufferLength();
    // Reads numReports reports, one after the other, each into an equal share of the buffer,
    // which must hold the input report length for each; a longer report gets all of its share.
    // bytesReturned is the sum of the reports' lengths.
    uint8_t GetInputReport_Interrupt(uint8_t* buffer, uint32_t size, uint16_t numReports,
                                     uint32_t* bytesReturned);
    // The same, each report waiting at most the given time.
    uint8_t GetInputReport_Interrupt(uint8_t* buffer, uint32_t size, uint16_t numReports,
                                     uint32_t* bytesReturned, std::chrono::milliseconds wait);
    uint8_t SetOutputReport_Interrupt(uint8_t* buffer, uint32_t size);
    uint8_t GetInputReport_Control(uint8_t* buffer, uint32_t size);
    // The same, telling how many bytes the device answered with.
    uint8_t GetInputReport_Control(uint8_t* buffer, uint32_t size, uint32_t* bytesReturned);
    uint8_t SetOutputReport_Control(uint8_t* buffer, uint32_t size);
    // Whether WakeRead ends an interrupt read at once (HidConnection::CanWakeRead); false while
    // not open.
    bool CanWakeRead() const;
    // From another thread: ends the interrupt read pending now, or else the next one, as a read
    // that timed out (HidConnection::WakeRead); nothing while not open.
    void WakeRead();
    // The open device's USB port and serial number (HidConnection::PortPath, SerialNumber);
    // empty while not open.
    std::string GetPortPath() const;
    std::string GetSerialNumber() const;

private:
    // Whether a report transfer may go ahead: the device open and a buffer given.
    uint8_t CheckTransfer(const uint8_t* buffer, uint32_t size) const;
    // Both interrupt reads; no wait given is the connection's own bounded wait.
    uint8_t ReadReports(uint8_t* buffer, uint32_t size, uint16_t numReports,
                        uint32_t* bytesReturned, std::optional<std::chrono::milliseconds> wait);

    HidBackend& m_backend;
    std::unique_ptr<HidConnection> m_pConnection;
};
