#include "tools/virtual-reader/VirtualReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include "device/ReaderIds.h"
#include "tools/virtual-reader/ReaderReportDescriptor.h"

namespace {
constexpr const char* READER_NAME = "TK318 virtual reader";
constexpr uint32_t READER_VERSION = 0x0100;

CUhidDevice::Identity ReaderIdentity() {
    // The process id tells two virtual readers apart, as a serial number would.
    const std::string strPid = std::to_string(getpid());
    return {.strName = READER_NAME,
            .strPhys = "tk318-virtual-reader/" + strPid,
            .strUniq = strPid,
            .nBus = BUS_USB,
            .nVendor = TK318_VENDOR_ID,
            .nProduct = TK318_PRODUCT_ID,
            .nVersion = READER_VERSION};
}

std::string FormatHex(unsigned nValue, int nDigits) {
    char szText[16];
    std::snprintf(szText, sizeof(szText), "%0*X", nDigits, nValue);
    return szText;
}

const char* DescribeReportType(uint8_t nType) {
    switch (nType) {
    case UHID_FEATURE_REPORT:
        return "feature";
    case UHID_OUTPUT_REPORT:
        return "output";
    case UHID_INPUT_REPORT:
        return "input";
    default:
        return "unknown";
    }
}
} // namespace

CVirtualReader::CVirtualReader(ReaderAnswer nAnswer, std::ostream& log)
    : m_nAnswer(nAnswer), m_log(log) {
    m_behaviour.SetAnswer(m_nAnswer);
}

bool CVirtualReader::Start(std::string& strError) {
    return m_uhid.Open(strError) && PlugIn(strError);
}

bool CVirtualReader::Run(int nStopHandle, std::optional<std::chrono::milliseconds> replugPeriod,
                         std::string& strError) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point nextReplug =
        Clock::now() + replugPeriod.value_or(std::chrono::milliseconds::zero());
    for (;;) {
        int nTimeoutMs = -1;
        if (replugPeriod) {
            const auto remaining =
                std::chrono::ceil<std::chrono::milliseconds>(nextReplug - Clock::now());
            nTimeoutMs = static_cast<int>(std::max<int64_t>(0, remaining.count()));
        }
        pollfd aHandles[] = {{m_uhid.Handle(), POLLIN, 0}, {nStopHandle, POLLIN, 0}};
        if (poll(aHandles, 2, nTimeoutMs) < 0) {
            if (errno == EINTR)
                continue;
            strError = std::string("waiting for the kernel failed: ") + std::strerror(errno);
            return false;
        }
        if (aHandles[1].revents != 0)
            return true;
        if (aHandles[0].revents != 0) {
            uhid_event event;
            if (!m_uhid.ReadEvent(event)) {
                strError = std::string("reading from /dev/uhid failed: ") + std::strerror(errno);
                return false;
            }
            OnEvent(event);
        }
        if (replugPeriod && Clock::now() >= nextReplug) {
            if (m_uhid.IsCreated())
                Unplug();
            else if (!PlugIn(strError))
                return false;
            nextReplug += *replugPeriod;
        }
    }
}

void CVirtualReader::Unplug() {
    if (!m_uhid.IsCreated())
        return;
    m_uhid.Destroy();
    // Unplugging powers the reader off: it comes back with its power-on baud rate.
    m_behaviour = CReaderBehaviour();
    m_behaviour.SetAnswer(m_nAnswer);
    m_log << "unplugged" << std::endl;
}

bool CVirtualReader::PlugIn(std::string& strError) {
    if (!m_uhid.Create(ReaderIdentity(), READER_REPORT_DESCRIPTOR, strError))
        return false;
    m_log << "plugged in: " << READER_NAME << ", " << FormatHex(TK318_VENDOR_ID, 4) << ':'
          << FormatHex(TK318_PRODUCT_ID, 4) << std::endl;
    return true;
}

void CVirtualReader::OnEvent(const uhid_event& event) {
    switch (event.type) {
    case UHID_START:
        m_log << "started by the kernel" << std::endl;
        break;
    case UHID_STOP:
        m_log << "stopped by the kernel" << std::endl;
        break;
    case UHID_OPEN:
        m_log << "opened by a program" << std::endl;
        break;
    case UHID_CLOSE:
        m_log << "closed by the last program" << std::endl;
        break;
    case UHID_OUTPUT:
        OnOutputReport({event.u.output.data, event.u.output.size},
                       DescribeReportType(event.u.output.rtype));
        break;
    case UHID_GET_REPORT:
        OnGetReport(event.u.get_report);
        break;
    case UHID_SET_REPORT:
        OnSetReport(event.u.set_report);
        break;
    default:
        break;
    }
}

void CVirtualReader::OnOutputReport(std::span<const uint8_t> report, const char* pszHow) {
    LogReport(std::string("received ") + pszHow + " report", report);
    TakeOutputReport(report);
}

void CVirtualReader::OnGetReport(const uhid_get_report_req& request) {
    m_log << "asked for " << DescribeReportType(request.rtype) << " report "
          << FormatHex(request.rnum, 2) << std::endl;
    const auto report = request.rtype == UHID_INPUT_REPORT
                            ? m_behaviour.OnGetInputReport(request.rnum)
                            : std::nullopt;
    if (!report) {
        m_log << "refused: the reader has no such report" << std::endl;
        m_uhid.ReplyGetReport(request.id, EIO, {});
        return;
    }
    LogReport("answered", *report);
    m_uhid.ReplyGetReport(request.id, 0, *report);
}

void CVirtualReader::OnSetReport(const uhid_set_report_req& request) {
    const std::span<const uint8_t> report(request.data, request.size);
    LogReport(std::string("set ") + DescribeReportType(request.rtype) + " report", report);
    if (request.rtype != UHID_OUTPUT_REPORT) {
        m_log << "refused: the reader takes output reports only" << std::endl;
        m_uhid.ReplySetReport(request.id, EIO);
        return;
    }
    TakeOutputReport(report);
    m_uhid.ReplySetReport(request.id, 0);
}

void CVirtualReader::TakeOutputReport(std::span<const uint8_t> report) {
    if (m_behaviour.OnSetOutputReport(report)) {
        m_log << "baud rate now " << m_behaviour.BaudRate() << std::endl;
        return;
    }
    const auto answer = m_behaviour.OnOutputReport(report);
    if (!answer)
        return;
    LogReport("sent input report", *answer);
    m_uhid.SendInputReport(*answer);
}

void CVirtualReader::LogReport(const std::string& strWhat, std::span<const uint8_t> report) {
    m_log << strWhat << ':';
    for (const uint8_t nByte : report)
        m_log << ' ' << FormatHex(nByte, 2);
    m_log << " (" << report.size() << " bytes)" << std::endl;
}
