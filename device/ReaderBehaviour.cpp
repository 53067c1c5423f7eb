/*
 * Plays the reader's side of the report exchange. A configuration command sent as an output report
 * gets the answer chosen with SetAnswer, while the baud rate is set through report FD and read
 * back through report FE, both working on m_nBaudRate. Configuring does not touch the rate.
 */
#include "device/ReaderBehaviour.h"

#include <algorithm>

namespace {
// The reader's own view of the wire: report ids, the configuration command it acknowledges.
constexpr uint8_t REPORT_ID_DATA_IN = 0x01;
constexpr uint8_t REPORT_ID_DATA_OUT = 0x02;
constexpr uint8_t REPORT_ID_BAUD_GET = 0xFE;
constexpr uint8_t REPORT_ID_BAUD_SET = 0xFD;
constexpr uint8_t COMMAND_START = 0xAA;
constexpr uint8_t COMMAND_CONFIGURE = 0x10;
constexpr size_t CONFIGURE_LENGTH = 17;
constexpr uint8_t STATUS_OK = 0x00;
constexpr uint8_t STATUS_REFUSED = 0x01;

bool IsConfigureCommand(std::span<const uint8_t> report) {
    // The size test comes first so that the indexing stays in range: id, length byte and 17
    // payload bytes make 19. Payload bytes after the first two are not examined.
    if (report.size() < 2 + CONFIGURE_LENGTH || report[0] != REPORT_ID_DATA_OUT ||
        report[1] != CONFIGURE_LENGTH)
        return false;
    return report[2] == COMMAND_START && report[3] == COMMAND_CONFIGURE;
}

// Every report the reader sends has the full length, unused bytes 0.
std::vector<uint8_t> PadReport(std::vector<uint8_t> report) {
    // Only lengthens; a longer custom report goes out uncut.
    if (report.size() < CReaderBehaviour::REPORT_LENGTH)
        report.resize(CReaderBehaviour::REPORT_LENGTH, 0x00);
    return report;
}
} // namespace

std::optional<std::vector<uint8_t>>
CReaderBehaviour::OnOutputReport(std::span<const uint8_t> report) {
    if (!IsConfigureCommand(report))
        return std::nullopt;
    switch (m_nAnswer) {
    case ReaderAnswer::Acknowledge:
        return PadReport({REPORT_ID_DATA_IN, 0x03, COMMAND_START, COMMAND_CONFIGURE, STATUS_OK});
    case ReaderAnswer::Fail:
        return PadReport(
            {REPORT_ID_DATA_IN, 0x03, COMMAND_START, COMMAND_CONFIGURE, STATUS_REFUSED});
    case ReaderAnswer::Custom:
        // An empty custom report becomes 61 zero bytes, not silence.
        return PadReport(m_abCustomReport);
    case ReaderAnswer::Silent:
        break;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> CReaderBehaviour::OnGetInputReport(uint8_t reportId) const {
    if (reportId != REPORT_ID_BAUD_GET)
        return std::nullopt;
    // Tests whether an override is set, not whether it holds bytes: an empty one is returned as an
    // empty vector, distinct from the nullopt for an unknown id.
    if (m_abBaudRateAnswer)
        return m_abBaudRateAnswer;
    // The rate goes out high byte first: 2400 is 0x960, sent as FE 00 00 09 60 and then zeros.
    return PadReport({REPORT_ID_BAUD_GET, static_cast<uint8_t>(m_nBaudRate >> 24),
                      static_cast<uint8_t>(m_nBaudRate >> 16),
                      static_cast<uint8_t>(m_nBaudRate >> 8), static_cast<uint8_t>(m_nBaudRate)});
}

bool CReaderBehaviour::OnSetOutputReport(std::span<const uint8_t> report) {
    if (report.size() < 5 || report[0] != REPORT_ID_BAUD_SET)
        return false;
    // Same byte order as the FE answer; bytes after the fifth are ignored.
    m_nBaudRate = (uint32_t{report[1]} << 24) | (uint32_t{report[2]} << 16) |
                  (uint32_t{report[3]} << 8) | report[4];
    return true;
}

void CReaderBehaviour::SetAnswer(ReaderAnswer answer, std::vector<uint8_t> customReport) {
    m_nAnswer = answer;
    // Replaced on every call, so leaving the argument out clears earlier bytes.
    m_abCustomReport = std::move(customReport);
}

void CReaderBehaviour::SetBaudRateAnswer(std::optional<std::vector<uint8_t>> answer) {
    m_abBaudRateAnswer = std::move(answer);
}
