#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// How a reader answers a configuration command.
enum class ReaderAnswer {
    Acknowledge, // 01 03 AA 10 00
    Fail,        // an id-1 report that is not the acknowledgement
    Silent,      // no answer at all
    Custom,      // the bytes given with SetAnswer
};

// What a TK318 does with the reports it is given, apart from any transport: the in-process
// emulator and the kernel-level virtual reader both run these rules. Not thread-safe; the
// transport serialises calls. Reports are given and returned with the report id in byte 0.
class CReaderBehaviour {
public:
    static constexpr uint16_t REPORT_LENGTH = 61; // every report, id included
    static constexpr uint32_t POWER_ON_BAUD_RATE = 2400;

    // An interrupt output report; returns the input report the reader answers with, if any.
    std::optional<std::vector<uint8_t>> OnOutputReport(std::span<const uint8_t> report);
    // GET_REPORT(Input); nothing for a report the reader does not have, and no bytes at all
    // when it does not answer.
    std::optional<std::vector<uint8_t>> OnGetInputReport(uint8_t reportId) const;
    // SET_REPORT(Output); false for a report the reader does not take.
    bool OnSetOutputReport(std::span<const uint8_t> report);

    void SetAnswer(ReaderAnswer answer, std::vector<uint8_t> customReport = {});
    // What a request for report FE gets instead of the rate: these bytes as they are, however
    // short or of whatever id; none means no answer. std::nullopt restores the rate.
    void SetBaudRateAnswer(std::optional<std::vector<uint8_t>> answer);
    uint32_t BaudRate() const { return m_nBaudRate; }

private:
    ReaderAnswer m_nAnswer = ReaderAnswer::Acknowledge;
    std::vector<uint8_t> m_abCustomReport;
    std::optional<std::vector<uint8_t>> m_abBaudRateAnswer;
    uint32_t m_nBaudRate = POWER_ON_BAUD_RATE;
};
