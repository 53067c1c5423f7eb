#include "cli/ReaderActions.h"

#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "cli/ReportText.h"
#include "device/HidStatus.h"
#include "protocol/BaudRate.h"
#include "protocol/Reports.h"
#include "protocol/SecretMemory.h"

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

CReaderOutcome AwaitAcknowledgement(CHIDDevice& device, std::chrono::milliseconds timeout,
                                    const std::atomic<int>& nStopSignal,
                                    const std::function<void(const std::string&)>& note) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    std::vector<uint8_t> buffer = MakeInputReportBuffer(device);
    for (;;) {
        // No read waits past the deadline, nor longer than a stop signal may wait.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return {CTL_EXIT_TIMEOUT, "no answer within " + FormatSeconds(timeout)};
        uint32_t nRead = 0;
        const uint8_t status = device.GetInputReport_Interrupt(
            buffer.data(), static_cast<uint32_t>(buffer.size()), 1, &nRead,
            std::min(left, std::chrono::milliseconds(HID_INTERRUPT_READ_TIMEOUT_MS)));
        if (const int nSignal = nStopSignal)
            return {CTL_EXIT_SIGNAL_BASE + nSignal, "interrupted"};
        if (status == HID_DEVICE_SUCCESS) {
            const std::span<const uint8_t> report(buffer.data(), nRead);
            std::vector<uint8_t> abAnswer = AnswerBytes(report);
            if (IsAcknowledgementShape(report)) {
                if (CheckAcknowledgement(report) == AckResult::Ok)
                    return {CTL_EXIT_DONE, "acknowledged", std::move(abAnswer)};
                return {CTL_EXIT_READER_FAILED,
                        "the reader answered with a failure: " + FormatReportBytes(abAnswer),
                        std::move(abAnswer)};
            }
            // A reader may report other things on id 1 meanwhile; they answer nothing.
            if (CheckAcknowledgement(report) != AckResult::NotDataReport)
                note("unrelated report while waiting for the answer: " +
                     FormatReportBytes(abAnswer));
        } else if (status != HID_DEVICE_TRANSFER_TIMEOUT) {
            return {CTL_EXIT_IO_ERROR,
                    std::string("reading the answer failed: ") + DescribeHidStatus(status)};
        }
    }
}
} // namespace

CReaderOutcome SendReaderSettings(CHIDDevice& device, const ReaderSettings& settings,
                                  std::chrono::milliseconds timeout,
                                  const std::atomic<int>& nStopSignal,
                                  const std::function<void(const std::string&)>& note) {
    ConfigCommand command = EncodeConfigCommand(settings);
    const bool bSent = SendCommand(device, command);
    WipeMemory(command.data(), command.size()); // it carries the key
    if (!bSent)
        return {CTL_EXIT_IO_ERROR, "writing the command failed"};
    return AwaitAcknowledgement(device, timeout, nStopSignal, note);
}

CReaderOutcome ReadReaderBaudRate(CHIDDevice& device) {
    const CBaudRateReading reading = ReadBaudRate(device);
    if (reading.nStatus != HID_DEVICE_SUCCESS)
        return {CTL_EXIT_IO_ERROR,
                std::string("reading the baud rate failed: ") + DescribeHidStatus(reading.nStatus)};
    if (!reading.nBaudRate)
        return {CTL_EXIT_IO_ERROR, "reading the baud rate failed: " +
                                       (reading.abAnswer.empty()
                                            ? std::string("the answer was empty")
                                            : "the answer " + FormatReportBytes(reading.abAnswer) +
                                                  " is no baud rate report")};
    return {
        CTL_EXIT_DONE, "baud rate " + std::to_string(*reading.nBaudRate), {}, *reading.nBaudRate};
}

CReaderOutcome WriteReaderBaudRate(CHIDDevice& device, uint32_t nBaudRate) {
    if (const uint8_t status = WriteBaudRate(device, nBaudRate); status != HID_DEVICE_SUCCESS)
        return {CTL_EXIT_IO_ERROR,
                std::string("setting the baud rate failed: ") + DescribeHidStatus(status)};
    return {CTL_EXIT_DONE, "baud rate set to " + std::to_string(nBaudRate), {}, nBaudRate};
}
