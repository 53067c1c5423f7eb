#pragma once

#include <cstdint>
#include <span>
#include <string>

#include <linux/uhid.h>

// One virtual HID device made through the kernel's user-space HID transport (/dev/uhid).
// The device exists from Create until Destroy; the handle may create it again afterwards.
class CUhidDevice {
public:
    struct Identity {
        std::string strName;
        std::string strPhys;
        std::string strUniq;
        uint16_t nBus;
        uint32_t nVendor;
        uint32_t nProduct;
        uint32_t nVersion;
    };

    CUhidDevice() = default;
    ~CUhidDevice(); // destroys the device and closes the handle
    CUhidDevice(const CUhidDevice&) = delete;
    CUhidDevice& operator=(const CUhidDevice&) = delete;

    // On failure strError says what the user can do about it.
    bool Open(std::string& strError);
    bool Create(const Identity& identity, std::span<const uint8_t> descriptor,
                std::string& strError);
    void Destroy();
    bool IsCreated() const { return m_bCreated; }
    int Handle() const { return m_fd; }

    // Waits for the next event from the kernel; false when the handle failed.
    bool ReadEvent(uhid_event& event);
    bool SendInputReport(std::span<const uint8_t> report);
    // err is 0 or an errno value the kernel hands to the program that asked.
    bool ReplyGetReport(uint32_t nRequestId, uint16_t err, std::span<const uint8_t> report);
    bool ReplySetReport(uint32_t nRequestId, uint16_t err);

private:
    bool Write(const uhid_event& event);

    int m_fd = -1;
    bool m_bCreated = false;
};
