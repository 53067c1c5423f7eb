#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "protocol/Reports.h"

class CHIDDevice;

constexpr uint8_t INPUT_REPORT_BAUD_RATE = 0xFE;  // requested over the control channel
constexpr uint8_t OUTPUT_REPORT_BAUD_RATE = 0xFD; // sent over the control channel

// FD, then the value most significant byte first, the rest 0.
ReportBuffer EncodeBaudRateReport(uint32_t value);
// The value in bytes 1 to 4 of an FE report, most significant byte first.
uint32_t DecodeBaudRateReport(const ReportBuffer& report);
// The rate in the answer to a request for report FE, the bytes the reader answered with; none
// when the answer is shorter than the id and the value, or of another report.
std::optional<uint32_t> DecodeBaudRateAnswer(std::span<const uint8_t> answer);

// The reader's answer to a request for report FE over the control channel.
struct CBaudRateReading {
    uint8_t nStatus = 0;               // the request's; the rest is empty unless it is 0
    std::vector<uint8_t> abAnswer;     // the bytes answered with, at most a report buffer's
    std::optional<uint32_t> nBaudRate; // none unless the answer is a baud rate report
};
CBaudRateReading ReadBaudRate(CHIDDevice& device);
// Report FD with the rate, over the control channel; the transfer's status.
uint8_t WriteBaudRate(CHIDDevice& device, uint32_t nBaudRate);
