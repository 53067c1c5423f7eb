#include "protocol/Reports.h"

#include <algorithm>

#include "device/HIDDevice.h"
#include "device/HidStatus.h"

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
        bytes = bytes.subspan(chunk.size());
    }
    return bAllWritten;
}

AckResult CheckAcknowledgement(std::span<const uint8_t> report) {
    constexpr std::array<uint8_t, 5> acknowledgement{INPUT_REPORT_DATA, 0x03, 0xAA, 0x10, 0x00};
    if (report.empty() || report[0] != INPUT_REPORT_DATA)
        return AckResult::NotDataReport;
    if (report.size() >= acknowledgement.size() &&
        std::equal(acknowledgement.begin(), acknowledgement.end(), report.begin()))
        return AckResult::Ok;
    return AckResult::Failed;
}
