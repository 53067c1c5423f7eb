#pragma once

#include <atomic>

#include "device/HidBackend.h"

// Another backend seen through this one, which notes when an output report went out on the
// interrupt channel and when an input report was read from it (CLOCK_MONOTONIC, nanoseconds).
class CTimingBackend : public HidBackend {
public:
    explicit CTimingBackend(HidBackend& inner) : m_inner(inner) {}

    long long LastWriteNs() const { return m_nLastWriteNs; }
    long long LastReportNs() const { return m_nLastReportNs; }

    uint32_t GetNumHidDevices(uint16_t vid, uint16_t pid) override;
    std::vector<HidDeviceInfo> EnumerateDevices(uint16_t vid, uint16_t pid) override;
    uint8_t OpenDevice(uint32_t index, uint16_t vid, uint16_t pid,
                       std::unique_ptr<HidConnection>& connection) override;
    void WatchDevices(std::function<void(bool bArrived)> onChange) override;

private:
    friend class CTimingConnection;

    HidBackend& m_inner;
    std::atomic<long long> m_nLastWriteNs{0};
    std::atomic<long long> m_nLastReportNs{0};
};
