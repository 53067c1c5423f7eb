#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "protocol/Reports.h"

constexpr uint8_t INPUT_REPORT_BAUD_RATE = 0xFE;  // requested over the control channel
constexpr uint8_t OUTPUT_REPORT_BAUD_RATE = 0xFD; // sent over the control channel

// FD, then the value most significant byte first, the rest 0.
ReportBuffer EncodeBaudRateReport(uint32_t value);
// The value in bytes 1 to 4 of an FE report, most significant byte first.
uint32_t DecodeBaudRateReport(const ReportBuffer& report);
// The rate in the answer to a request for report FE, the bytes the reader answered with; none
// when the answer is shorter than the id and the value, or of another report.
std::optional<uint32_t> DecodeBaudRateAnswer(std::span<const uint8_t> answer);
