#pragma once

#include "tools/virtual-reader/ReaderTransport.h"
#include "tools/virtual-reader/UhidDevice.h"

// The reader made through /dev/uhid: the kernel's HID core sees a USB device without any USB
// underneath, and hands every request to this process.
class CUhidTransport : public CReaderTransport {
public:
    bool PlugIn(CReaderPort& port, std::string& strError) override;
    void Unplug() override;
    bool IsPluggedIn() const override { return m_uhid.IsCreated(); }
    int Handle() const override { return m_uhid.Handle(); }
    bool Serve(CReaderPort& port, std::string& strError) override;
    bool SendInputReport(std::span<const uint8_t> report) override;

private:
    void OnGetReport(CReaderPort& port, const uhid_get_report_req& request);
    void OnSetReport(CReaderPort& port, const uhid_set_report_req& request);

    CUhidDevice m_uhid;
};
