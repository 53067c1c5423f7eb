#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "device/ReaderBehaviour.h"
#include "tools/virtual-reader/ReaderTransport.h"

// A TK318 that the whole system sees as a USB HID device: the reader's rules of
// CReaderBehaviour behind a transport. Reports it receives and sends are logged one per line;
// warnings go to a stream of their own.
class CVirtualReader : private CReaderPort {
public:
    CVirtualReader(ReaderAnswer nAnswer, std::unique_ptr<CReaderTransport> pTransport,
                   std::ostream& log, std::ostream& warnings);

    // What a baud-rate read gets instead of the rate (see CReaderBehaviour).
    void SetBaudRateAnswer(std::optional<std::vector<uint8_t>> answer);
    // While plugged in, an unasked input report 1 of FLOOD_REPORT_LENGTH bytes, longer than
    // the descriptor declares, every period, and one just ahead of each answer.
    void SetFlood(std::optional<std::chrono::milliseconds> period);
    static constexpr size_t FLOOD_REPORT_LENGTH = 100;

    // Plugs the reader in; on failure strError says why.
    bool Start(std::string& strError);
    // Serves the host's requests until the stop handle becomes readable. With a replug
    // period the reader is unplugged and plugged in again, each after that long.
    bool Run(int nStopHandle, std::optional<std::chrono::milliseconds> replugPeriod,
             std::string& strError);
    void Unplug();

private:
    bool PlugIn(std::string& strError);
    // The reader as it powers on, with the answers it was told to give.
    void PowerOn();
    static std::vector<uint8_t> FloodReport();
    // Output reports obey the reader's rules by their id, whichever channel brought them.
    void TakeOutputReport(std::span<const uint8_t> report, const std::string& strHow) override;
    std::optional<std::vector<uint8_t>> AnswerGetReport(uint8_t nReportId) override;
    void Log(const std::string& strLine) override;
    void LogReport(const std::string& strWhat, std::span<const uint8_t> report) override;
    void Warn(const std::string& strLine) override;

    const ReaderAnswer m_nAnswer;
    const std::unique_ptr<CReaderTransport> m_pTransport;
    std::ostream& m_log;
    std::ostream& m_warnings;
    CReaderBehaviour m_behaviour;
    std::optional<std::vector<uint8_t>> m_abBaudRateAnswer;
    std::optional<std::chrono::milliseconds> m_floodPeriod;
};
