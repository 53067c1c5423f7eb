#include "tools/virtual-reader/VirtualReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>

#include "device/ReaderIds.h"
#include "tools/virtual-reader/ReaderReportDescriptor.h"

namespace {
std::string FormatHex(unsigned nValue, int nDigits) {
    char szText[16];
    std::snprintf(szText, sizeof(szText), "%0*X", nDigits, nValue);
    return szText;
}
} // namespace

CVirtualReader::CVirtualReader(ReaderAnswer nAnswer, std::unique_ptr<CReaderTransport> pTransport,
                               std::ostream& log, std::ostream& warnings)
    : m_nAnswer(nAnswer), m_pTransport(std::move(pTransport)), m_log(log), m_warnings(warnings) {
    PowerOn();
}

void CVirtualReader::SetBaudRateAnswer(std::optional<std::vector<uint8_t>> answer) {
    m_abBaudRateAnswer = std::move(answer);
    PowerOn();
}

void CVirtualReader::SetFlood(std::optional<std::chrono::milliseconds> period) {
    m_floodPeriod = period;
}

std::vector<uint8_t> CVirtualReader::FloodReport() {
    std::vector<uint8_t> report(FLOOD_REPORT_LENGTH, 0xEE);
    report[0] = 0x01;
    return report;
}

void CVirtualReader::PowerOn() {
    m_behaviour = CReaderBehaviour();
    m_behaviour.SetAnswer(m_nAnswer);
    m_behaviour.SetBaudRateAnswer(m_abBaudRateAnswer);
}

bool CVirtualReader::Start(std::string& strError) {
    return PlugIn(strError);
}

bool CVirtualReader::Run(int nStopHandle, std::optional<std::chrono::milliseconds> replugPeriod,
                         std::string& strError) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextReplug =
        Clock::now() + replugPeriod.value_or(std::chrono::milliseconds::zero());
    Clock::time_point nextFlood = Clock::now();
    for (;;) {
        std::optional<Clock::time_point> wake;
        if (replugPeriod)
            wake = nextReplug;
        if (m_floodPeriod)
            wake = std::min(wake.value_or(nextFlood), nextFlood);
        int nTimeoutMs = -1;
        if (wake) {
            const auto remaining =
                std::chrono::ceil<std::chrono::milliseconds>(*wake - Clock::now());
            nTimeoutMs = static_cast<int>(std::max<int64_t>(0, remaining.count()));
        }
        // A negative handle, as a transport has while unplugged, is passed over by poll.
        // POLLPRI: a USB gadget's node asks for a GET_REPORT answer.
        pollfd aHandles[] = {{m_pTransport->Handle(), POLLIN | POLLPRI, 0},
                             {nStopHandle, POLLIN, 0}};
        if (poll(aHandles, 2, nTimeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            strError = std::string("waiting for the host failed: ") + std::strerror(errno);
            return false;
        }
        if (aHandles[1].revents != 0)
            return true;
        if (aHandles[0].revents != 0 && !m_pTransport->Serve(*this, strError))
            return false;
        if (m_floodPeriod && Clock::now() >= nextFlood) {
            // Not logged: a flood would drown the log.
            if (m_pTransport->IsPluggedIn())
                m_pTransport->SendInputReport(FloodReport());
            nextFlood = Clock::now() + *m_floodPeriod;
        }
        if (replugPeriod && Clock::now() >= nextReplug) {
            if (m_pTransport->IsPluggedIn())
                Unplug();
            else if (!PlugIn(strError))
                return false;
            nextReplug += *replugPeriod;
        }
    }
}

void CVirtualReader::Unplug() {
    if (!m_pTransport->IsPluggedIn())
        return;
    m_pTransport->Unplug();
    // Unplugging powers the reader off: it comes back with its power-on baud rate.
    PowerOn();
    Log("unplugged");
}

bool CVirtualReader::PlugIn(std::string& strError) {
    if (!m_pTransport->PlugIn(*this, strError))
        return false;
    const CReaderTransport::KernelIds ids = m_pTransport->GetKernelIds();
    Log(std::string("plugged in: ") + READER_NAME + ", " + FormatHex(ids.nVendor, 4) + ':' +
        FormatHex(ids.nProduct, 4) +
        (ids.nBus == BUS_USB ? "" : ", bus " + FormatHex(ids.nBus, 4)));
    return true;
}

void CVirtualReader::TakeOutputReport(std::span<const uint8_t> report, const std::string& strHow) {
    LogReport(strHow, report);
    if (m_behaviour.OnSetOutputReport(report)) {
        Log("baud rate now " + std::to_string(m_behaviour.BaudRate()));
        return;
    }
    const auto answer = m_behaviour.OnOutputReport(report);
    if (!answer)
        return;
    // A flooding reader has one of its own reports out just ahead of the answer.
    if (m_floodPeriod)
        m_pTransport->SendInputReport(FloodReport());
    LogReport("sent input report", *answer);
    if (!m_pTransport->SendInputReport(*answer))
        Log("the host did not take the input report");
}

std::optional<std::vector<uint8_t>> CVirtualReader::AnswerGetReport(uint8_t nReportId) {
    return m_behaviour.OnGetInputReport(nReportId);
}

void CVirtualReader::Log(const std::string& strLine) {
    m_log << strLine << std::endl;
}

void CVirtualReader::LogReport(const std::string& strWhat, std::span<const uint8_t> report) {
    m_log << strWhat << ':';
    for (const uint8_t nByte : report)
        m_log << ' ' << FormatHex(nByte, 2);
    m_log << " (" << report.size() << " bytes)" << std::endl;
}

void CVirtualReader::Warn(const std::string& strLine) {
    m_warnings << "tk318-virtual-reader: warning: " << strLine << std::endl;
}
