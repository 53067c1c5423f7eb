#pragma once

#include <string>

#include "tools/virtual-reader/ReaderTransport.h"
#include "tools/virtual-reader/UhidDevice.h"

// The reader made through /dev/uhid: the kernel's HID core sees a USB device without any USB
// underneath, and hands every request to this process.
class CUhidTransport : public CReaderTransport {
public:
    // The name is what programs see as the product string, uniq as the serial number.
    CUhidTransport(std::string strName, std::string strUniq);

    bool PlugIn(CReaderPort& port, std::string& strError) override;
    void Unplug() override;
    bool IsPluggedIn() const override { return m_uhid.IsCreated(); }
    int Handle() const override { return m_uhid.Handle(); }
    bool Serve(CReaderPort& port, std::string& strError) override;
    bool SendInputReport(std::span<const uint8_t> report) override;

private:
    void OnGetReport(CReaderPort& port, const uhid_get_report_req& request);
    void OnSetReport(CReaderPort& port, const uhid_set_report_req& request);

    const std::string m_strName;
    const std::string m_strUniq;
    CUhidDevice m_uhid;
};
