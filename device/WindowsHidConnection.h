#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "device/HidBackend.h"

// One opened HID device through Windows' own interface. Windows moves whole reports of the
// lengths the device's caps give (report id included), so each transfer goes through a buffer
// of that length. An input report is read by an overlapped ReadFile that stays pending across
// reads that time out, so that no report is lost to a timeout; a wake ends the wait for it.
class CWindowsHidConnection : public HidConnection {
public:
    // hDevice: opened for overlapped I/O, closed by this connection. opened tells the port and
    // serial number of the device open on it.
    CWindowsHidConnection(HANDLE hDevice, uint16_t nInputLength, uint16_t nOutputLength,
                          const HidDeviceInfo& opened);
    ~CWindowsHidConnection() override;
    CWindowsHidConnection(const CWindowsHidConnection&) = delete;
    CWindowsHidConnection& operator=(const CWindowsHidConnection&) = delete;

    uint16_t InputReportLength() override { return m_nInputLength; }
    uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) override;
    uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead,
                            std::chrono::milliseconds wait) override;
    uint8_t WriteOutputReport(const uint8_t* report, uint32_t size) override;
    uint8_t GetInputReport(uint8_t* buffer, uint32_t size) override;
    uint8_t GetInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) override;
    uint8_t SetOutputReport(const uint8_t* report, uint32_t size) override;
    bool CanWakeRead() const override { return m_hWake != nullptr; }
    void WakeRead() override;
    std::string PortPath() const override { return m_strPortPath; }
    std::string SerialNumber() const override { return m_strSerialNumber; }

private:
    // Starts the read of the next report unless one is pending: false when it failed.
    bool StartRead(DWORD* pnError);
    // The report buffer that Windows wants for an output report: report, then zeros up to the
    // caps' length. Empty when the report is longer.
    std::vector<uint8_t> PadOutputReport(const uint8_t* report, uint32_t size) const;

    const HANDLE m_hDevice;
    const HANDLE m_hWake; // a manual-reset event: set while a wake waits for a read to return
    const uint16_t m_nInputLength;
    const uint16_t m_nOutputLength;
    const std::string m_strPortPath;
    const std::string m_strSerialNumber;
    // The reading thread's alone.
    OVERLAPPED m_readOverlapped{};
    std::vector<uint8_t> m_abInput;
    bool m_bReadPending = false;
};
