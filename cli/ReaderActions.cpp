#include "cli/ReaderActions.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "cli/ReportText.h"
#include "device/HidStatus.h"
#include "protocol/BaudRate.h"
#include "protocol/Reports.h"

namespace {
constexpr size_t ACK_REPORT_LENGTH = 5; // id, length, AA 10 00

// The report up to the end of its payload, and never less than the acknowledgement's length.
std::vector<uint8_t> AnswerBytes(std::span<const uint8_t> report) {
    size_t count = report.size();
    if (report.size() >= 2)
        count = std::min(report.size(), std::max<size_t>(ACK_REPORT_LENGTH, 2 + report[1]));
    return {report.begin(), report.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::string FormatSeconds(std::chrono::milliseconds duration) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(duration.count()) / 1000);
    return text;
}

CReaderOutcome AwaitAcknowledgement(CHIDDevice& device, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::vector<uint8_t> buffer(device.GetInputReportBufferLength());
    for (;;) {
        uint32_t nRead = 0;
        const uint8_t status = device.GetInputReport_Interrupt(
            buffer.data(), static_cast<uint32_t>(buffer.size()), 1, &nRead);
        if (status == HID_DEVICE_SUCCESS) {
            const std::span<const uint8_t> report(buffer.data(), nRead);
            switch (CheckAcknowledgement(report)) {
            case AckResult::Ok:
                return {CTL_EXIT_DONE, "acknowledged", AnswerBytes(report)};
            case AckResult::Failed: {
                std::vector<uint8_t> abAnswer = AnswerBytes(report);
                return {CTL_EXIT_READER_FAILED,
                        "the reader answered with a failure: " + FormatReportBytes(abAnswer),
                        std::move(abAnswer)};
            }
            case AckResult::NotDataReport:
                break; // not an answer; wait on
            }
        } else if (status != HID_DEVICE_TRANSFER_TIMEOUT) {
            return {CTL_EXIT_IO_ERROR,
                    std::string("reading the answer failed: ") + DescribeHidStatus(status)};
        }
        if (Clock::now() >= deadline)
            return {CTL_EXIT_TIMEOUT, "no answer within " + FormatSeconds(timeout)};
    }
}
} // namespace

CReaderOutcome SendReaderSettings(CHIDDevice& device, const ReaderSettings& settings,
                                  std::chrono::milliseconds timeout) {
    const ConfigCommand command = EncodeConfigCommand(settings);
    if (!SendCommand(device, command))
        return {CTL_EXIT_IO_ERROR, "writing the command failed"};
    return AwaitAcknowledgement(device, timeout);
}

CReaderOutcome ReadReaderBaudRate(CHIDDevice& device) {
    ReportBuffer report{};
    report[0] = INPUT_REPORT_BAUD_RATE;
    if (const uint8_t status = device.GetInputReport_Control(report.data(), report.size());
        status != HID_DEVICE_SUCCESS)
        return {CTL_EXIT_IO_ERROR,
                std::string("reading the baud rate failed: ") + DescribeHidStatus(status)};
    const uint32_t nBaudRate = DecodeBaudRateReport(report);
    return {CTL_EXIT_DONE, "baud rate " + std::to_string(nBaudRate), {}, nBaudRate};
}

CReaderOutcome WriteReaderBaudRate(CHIDDevice& device, uint32_t nBaudRate) {
    ReportBuffer report = EncodeBaudRateReport(nBaudRate);
    if (const uint8_t status = device.SetOutputReport_Control(report.data(), report.size());
        status != HID_DEVICE_SUCCESS)
        return {CTL_EXIT_IO_ERROR,
                std::string("setting the baud rate failed: ") + DescribeHidStatus(status)};
    return {CTL_EXIT_DONE, "baud rate set to " + std::to_string(nBaudRate), {}, nBaudRate};
}
