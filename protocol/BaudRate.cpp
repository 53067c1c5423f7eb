#include "protocol/BaudRate.h"

#include <algorithm>

ReportBuffer EncodeBaudRateReport(uint32_t value) {
    ReportBuffer report{};
    report[0] = OUTPUT_REPORT_BAUD_RATE;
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
    ReportBuffer report{};
    std::copy_n(answer.begin(), std::min(answer.size(), report.size()), report.begin());
    return DecodeBaudRateReport(report);
}
