/*
 * Reads and sets the reader's baud rate over the control channel. ReadBaudRate requests the report
 * and hands only the bytes received to DecodeBaudRateAnswer, which checks length and id before
 * DecodeBaudRateReport puts the number together. WriteBaudRate sends what EncodeBaudRateReport
 * builds and passes on the transfer's status.
 */
#include "protocol/BaudRate.h"

#include <algorithm>

#include "device/HIDDevice.h"
#include "device/HidStatus.h"

ReportBuffer EncodeBaudRateReport(uint32_t value) {
    ReportBuffer report{};
    report[0] = OUTPUT_REPORT_BAUD_RATE;
    // The shifts are 24, 16, 8 and 0: 9600 is 0x00002580 and becomes 00 00 25 80.
    for (int i = 0; i < 4; ++i)
        report[1 + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    return report;
}

uint32_t DecodeBaudRateReport(const ReportBuffer& report) {
    uint32_t value = 0;
    for (int i = 1; i <= 4; ++i)
        value = (value << 8) | report[i];
    return value;
}

std::optional<uint32_t> DecodeBaudRateAnswer(std::span<const uint8_t> answer) {
    constexpr size_t ANSWER_LENGTH = 5; // id, then four bytes of the value
    if (answer.size() < ANSWER_LENGTH || answer[0] != INPUT_REPORT_BAUD_RATE)
        return std::nullopt;
    // The decoder takes a full-size buffer, so the answer is padded with zeros, and the min keeps
    // a longer one from running past the end.
    ReportBuffer report{};
    std::copy_n(answer.begin(), std::min(answer.size(), report.size()), report.begin());
    return DecodeBaudRateReport(report);
}

CBaudRateReading ReadBaudRate(CHIDDevice& device) {
    ReportBuffer report{};
    report[0] = INPUT_REPORT_BAUD_RATE;
    uint32_t nBytes = 0;
    CBaudRateReading reading;
    reading.nStatus = device.GetInputReport_Control(report.data(), report.size(), &nBytes);
    // A failed request leaves the buffer as it was, and a short or foreign answer fills only
    // part of it: neither holds the reader's rate.
    if (reading.nStatus != HID_DEVICE_SUCCESS)
        return reading;
    // Clamped because first() must not be asked for more than the buffer holds, whatever count
    // comes back.
    const auto answer = std::span(report).first(std::min<size_t>(nBytes, report.size()));
    reading.abAnswer.assign(answer.begin(), answer.end());
    reading.nBaudRate = DecodeBaudRateAnswer(answer);
    return reading;
}

uint8_t WriteBaudRate(CHIDDevice& device, uint32_t nBaudRate) {
    ReportBuffer report = EncodeBaudRateReport(nBaudRate);
    return device.SetOutputReport_Control(report.data(), report.size());
}
