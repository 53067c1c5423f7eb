#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "device/ReaderBehaviour.h"
#include "tools/virtual-reader/UhidDevice.h"

// A TK318 that the whole system sees as a USB HID device: the reader's rules of
// CReaderBehaviour behind /dev/uhid. Reports it receives and sends are logged one per line.
class CVirtualReader {
public:
    CVirtualReader(ReaderAnswer nAnswer, std::ostream& log);

    // Opens /dev/uhid and plugs the reader in; on failure strError says why.
    bool Start(std::string& strError);
    // Serves the kernel's requests until the stop handle becomes readable. With a replug
    // period the reader is unplugged and plugged in again, each after that long.
    bool Run(int nStopHandle, std::optional<std::chrono::milliseconds> replugPeriod,
             std::string& strError);
    void Unplug();

private:
    bool PlugIn(std::string& strError);
    void OnEvent(const uhid_event& event);
    void OnOutputReport(std::span<const uint8_t> report, const char* pszHow);
    void OnGetReport(const uhid_get_report_req& request);
    void OnSetReport(const uhid_set_report_req& request);
    // Output reports obey the reader's rules by their id, whichever channel brought them.
    void TakeOutputReport(std::span<const uint8_t> report);
    void LogReport(const std::string& strWhat, std::span<const uint8_t> report);

    const ReaderAnswer m_nAnswer;
    std::ostream& m_log;
    CUhidDevice m_uhid;
    CReaderBehaviour m_behaviour;
};
