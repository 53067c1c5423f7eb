#pragma once

#include <cstdint>
#include <string>

#include <linux/input.h>

#include "device/ReaderIds.h"

#include "tools/virtual-reader/ReaderTransport.h"
#include "tools/virtual-reader/UhidDevice.h"

// The reader made through /dev/uhid: the kernel's HID core sees a USB device without any USB
// underneath, and hands every request to this process.
class CUhidTransport : public CReaderTransport {
public:
    struct Options {
        std::string strName; // what programs see as the product string
        std::string strUniq; // and as the serial number
        // What the kernel is told of the device: a reader's own unless a check wants another.
        uint16_t nBus = BUS_USB;
        uint16_t nVendor = TK318_VENDOR_ID;
        uint16_t nProduct = TK318_PRODUCT_ID;
    };

    explicit CUhidTransport(Options options);

    bool PlugIn(CReaderPort& port, std::string& strError) override;
    void Unplug() override;
    bool IsPluggedIn() const override { return m_uhid.IsCreated(); }
    int Handle() const override { return m_uhid.Handle(); }
    bool Serve(CReaderPort& port, std::string& strError) override;
    bool SendInputReport(std::span<const uint8_t> report) override;
    KernelIds GetKernelIds() const override {
        return {m_options.nBus, m_options.nVendor, m_options.nProduct};
    }

private:
    void OnGetReport(CReaderPort& port, const uhid_get_report_req& request);
    void OnSetReport(CReaderPort& port, const uhid_set_report_req& request);

    const Options m_options;
    CUhidDevice m_uhid;
};
