#include "protocol/Reports.h"

#include <algorithm>

#include "device/HIDDevice.h"
#include "device/HidStatus.h"
#include "protocol/SecretMemory.h"

ReportBuffer BuildOutputReport(std::span<const uint8_t> chunk) {
    ReportBuffer report{};
    report[0] = OUTPUT_REPORT_DATA;
    if (chunk.empty() || chunk.size() > MAX_REPORT_PAYLOAD)
        return report;
    report[1] = static_cast<uint8_t>(chunk.size());
    std::copy(chunk.begin(), chunk.end(), report.begin() + 2);
    return report;
}

bool SendCommand(CHIDDevice& device, std::span<const uint8_t> bytes) {
    bool bAllWritten = !bytes.empty();
    while (!bytes.empty()) {
        const auto chunk = bytes.first(std::min(bytes.size(), MAX_REPORT_PAYLOAD));
        ReportBuffer report = BuildOutputReport(chunk);
        if (device.SetOutputReport_Interrupt(report.data(), report.size()) != HID_DEVICE_SUCCESS)
            bAllWritten = false;
        // A configuration command carries the card key.
        WipeMemory(report.data(), report.size());
        bytes = bytes.subspan(chunk.size());
    }
    return bAllWritten;
}

namespace {
// The answer to a configuration command: id, length 3, the command's AA 10, then its status.
constexpr std::array<uint8_t, 4> ACKNOWLEDGEMENT_HEAD{INPUT_REPORT_DATA, 0x03, 0xAA, 0x10};
constexpr uint8_t ACKNOWLEDGEMENT_OK = 0x00;
} // namespace

AckResult CheckAcknowledgement(std::span<const uint8_t> report) {
    if (report.empty() || report[0] != INPUT_REPORT_DATA)
        return AckResult::NotDataReport;
    if (IsAcknowledgementShape(report) && report[ACKNOWLEDGEMENT_HEAD.size()] == ACKNOWLEDGEMENT_OK)
        return AckResult::Ok;
    return AckResult::Failed;
}

bool IsAcknowledgementShape(std::span<const uint8_t> report) {
    return report.size() > ACKNOWLEDGEMENT_HEAD.size() &&
           std::equal(ACKNOWLEDGEMENT_HEAD.begin(), ACKNOWLEDGEMENT_HEAD.end(), report.begin());
}

std::vector<uint8_t> MakeInputReportBuffer(CHIDDevice& device) {
    return std::vector<uint8_t>(
        std::max<uint32_t>(HID_MAX_REPORT_SIZE, device.GetInputReportBufferLength()));
}
