#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "tools/virtual-reader/ReaderTransport.h"

// The reader as a USB HID gadget, made through configfs on a USB device controller (UDC;
// dummy_hcd's where the machine has no real one): the host side enumerates it, reads its
// string descriptors and binds the kernel's USB HID driver to it, as to a reader on a cable.
// Unplugging unbinds the gadget from its controller; the gadget is removed on destruction.
class CUsbGadgetDevice : public CReaderTransport {
public:
    struct Options {
        std::string strUdc; // empty: the first free controller
        std::string strSerialNumber;
        std::string strProduct;
        bool bOutEndpoint = true; // without it output reports come as SET_REPORT on endpoint 0
    };

    explicit CUsbGadgetDevice(Options options);
    ~CUsbGadgetDevice() override;
    CUsbGadgetDevice(const CUsbGadgetDevice&) = delete;
    CUsbGadgetDevice& operator=(const CUsbGadgetDevice&) = delete;

    bool PlugIn(CReaderPort& port, std::string& strError) override;
    void Unplug() override;
    bool IsPluggedIn() const override { return m_nNode >= 0; }
    int Handle() const override { return m_nNode; }
    bool Serve(CReaderPort& port, std::string& strError) override;
    bool SendInputReport(std::span<const uint8_t> report) override;

private:
    bool Create(std::string& strError);
    void Remove();
    bool ChooseController(std::string& strError);
    bool OpenNode(std::string& strError);
    bool TakeOutputReports(CReaderPort& port, std::string& strError);
    void AnswerPendingGetReport(CReaderPort& port);
    // False when this kernel's usb_f_hid cannot take an answer from user space.
    bool SetGetReportAnswer(uint8_t nReportId, std::span<const uint8_t> report);

    const Options m_options;
    const std::filesystem::path m_gadgetDir;
    bool m_bCreated = false;
    std::string m_strUdc;
    int m_nNode = -1;
    bool m_bWarnedGetReport = false;
};
