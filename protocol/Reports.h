#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CHIDDevice;

// Every report written or requested is handed over in one buffer of this size.
constexpr size_t REPORT_BUFFER_SIZE = 61;
using ReportBuffer = std::array<uint8_t, REPORT_BUFFER_SIZE>;

constexpr uint8_t INPUT_REPORT_DATA = 0x01;  // reader to program, interrupt channel
constexpr uint8_t OUTPUT_REPORT_DATA = 0x02; // program to reader, interrupt channel
// Byte 60 is never payload, so a full report still ends in 0x00.
constexpr size_t MAX_REPORT_PAYLOAD = 58;

enum class AckResult { Ok, Failed, NotDataReport };

// One output report 2 for a chunk of 1 to 58 bytes. A chunk outside that range gives a
// report with length byte 0 and no payload, which the reader ignores.
ReportBuffer BuildOutputReport(std::span<const uint8_t> chunk);

// Writes the bytes as consecutive output reports 2; a failed write does not stop the rest.
// True when there was something to send and every write returned 0.
bool SendCommand(CHIDDevice& device, std::span<const uint8_t> bytes);

// Judges one input report by its bytes 0 to 4; never reads past the end of a short report.
AckResult CheckAcknowledgement(std::span<const uint8_t> report);

// Whether the report is the reader's answer to a configuration command, 01 03 AA 10 and a
// status byte, whatever the status.
bool IsAcknowledgementShape(std::span<const uint8_t> report);

// Room for any input report of the open reader, however much longer than declared, so that
// none is cut.
std::vector<uint8_t> MakeInputReportBuffer(CHIDDevice& device);
