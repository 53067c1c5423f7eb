#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <linux/input.h>

#include "device/ReaderIds.h"

// The reader's side of a transport: what the host sends, and what it asks for.
class CReaderPort {
public:
    virtual ~CReaderPort() = default;
    // An output report from the host; strHow names the channel for the log.
    virtual void TakeOutputReport(std::span<const uint8_t> report, const std::string& strHow) = 0;
    // The reader's answer to GET_REPORT(Input), nothing for a report it does not have.
    virtual std::optional<std::vector<uint8_t>> AnswerGetReport(uint8_t nReportId) = 0;
    virtual void Log(const std::string& strLine) = 0;
    virtual void LogReport(const std::string& strWhat, std::span<const uint8_t> report) = 0;
    virtual void Warn(const std::string& strLine) = 0;
};

// What the virtual reader is plugged in through: the kernel's user-space HID transport, or a
// USB gadget that the kernel's USB HID driver meets as it meets a real reader.
class CReaderTransport {
public:
    virtual ~CReaderTransport() = default;
    // On failure strError says what the user can do about it.
    virtual bool PlugIn(CReaderPort& port, std::string& strError) = 0;
    virtual void Unplug() = 0;
    virtual bool IsPluggedIn() const = 0;
    // Readable, or with priority data, when the host has something for the reader; negative
    // while there is no handle.
    virtual int Handle() const = 0;
    // Serves what made the handle readable; false when the handle failed.
    virtual bool Serve(CReaderPort& port, std::string& strError) = 0;
    virtual bool SendInputReport(std::span<const uint8_t> report) = 0;

    // What the kernel is told the device is: a reader on USB, unless the transport says else.
    struct KernelIds {
        uint16_t nBus = BUS_USB;
        uint16_t nVendor = TK318_VENDOR_ID;
        uint16_t nProduct = TK318_PRODUCT_ID;
    };
    virtual KernelIds GetKernelIds() const { return {}; }
};
