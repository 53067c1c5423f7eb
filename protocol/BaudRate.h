#pragma once

#include <cstdint>

#include "protocol/Reports.h"

constexpr uint8_t INPUT_REPORT_BAUD_RATE = 0xFE;  // requested over the control channel
constexpr uint8_t OUTPUT_REPORT_BAUD_RATE = 0xFD; // sent over the control channel

// FD, then the value most significant byte first, the rest 0.
ReportBuffer EncodeBaudRateReport(uint32_t value);
// The value in bytes 1 to 4 of an FE report, most significant byte first.
uint32_t DecodeBaudRateReport(const ReportBuffer& report);
