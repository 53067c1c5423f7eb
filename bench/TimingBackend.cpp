#include "bench/TimingBackend.h"

#include "bench/ProbeReport.h"
#include "device/HidStatus.h"

class CTimingConnection : public HidConnection {
public:
    CTimingConnection(std::unique_ptr<HidConnection> pInner, CTimingBackend& backend)
        : m_pInner(std::move(pInner)), m_backend(backend) {}

    uint16_t InputReportLength() override { return m_pInner->InputReportLength(); }
    uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) override {
        return NoteReport(m_pInner->ReadInputReport(buffer, size, bytesRead));
    }
    uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead,
                            std::chrono::milliseconds wait) override {
        return NoteReport(m_pInner->ReadInputReport(buffer, size, bytesRead, wait));
    }
    uint8_t WriteOutputReport(const uint8_t* report, uint32_t size) override {
        const uint8_t status = m_pInner->WriteOutputReport(report, size);
        m_backend.m_nLastWriteNs = MonotonicNs();
        return status;
    }
    uint8_t GetInputReport(uint8_t* buffer, uint32_t size) override {
        return m_pInner->GetInputReport(buffer, size);
    }
    uint8_t GetInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) override {
        return m_pInner->GetInputReport(buffer, size, bytesRead);
    }
    uint8_t SetOutputReport(const uint8_t* report, uint32_t size) override {
        return m_pInner->SetOutputReport(report, size);
    }
    bool CanWakeRead() const override { return m_pInner->CanWakeRead(); }
    void WakeRead() override { m_pInner->WakeRead(); }

private:
    uint8_t NoteReport(uint8_t status) {
        if (status == HID_DEVICE_SUCCESS)
            m_backend.m_nLastReportNs = MonotonicNs();
        return status;
    }

    std::unique_ptr<HidConnection> m_pInner;
    CTimingBackend& m_backend;
};

uint32_t CTimingBackend::GetNumHidDevices(uint16_t vid, uint16_t pid) {
    return m_inner.GetNumHidDevices(vid, pid);
}

std::vector<HidDeviceInfo> CTimingBackend::EnumerateDevices(uint16_t vid, uint16_t pid) {
    return m_inner.EnumerateDevices(vid, pid);
}

uint8_t CTimingBackend::OpenDevice(uint32_t index, uint16_t vid, uint16_t pid,
                                   std::unique_ptr<HidConnection>& connection) {
    std::unique_ptr<HidConnection> pInner;
    const uint8_t status = m_inner.OpenDevice(index, vid, pid, pInner);
    connection.reset();
    if (status == HID_DEVICE_SUCCESS)
        connection = std::make_unique<CTimingConnection>(std::move(pInner), *this);
    return status;
}

void CTimingBackend::WatchDevices(std::function<void(bool bArrived)> onChange) {
    m_inner.WatchDevices(std::move(onChange));
}
