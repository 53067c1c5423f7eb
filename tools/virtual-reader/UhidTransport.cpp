#include "tools/virtual-reader/UhidTransport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "tools/virtual-reader/ReaderReportDescriptor.h"

namespace {
CUhidDevice::Identity ReaderIdentity(const CUhidTransport::Options& options) {
    return {.strName = options.strName,
            .strPhys = "tk318-virtual-reader/" + std::to_string(getpid()),
            .strUniq = options.strUniq,
            .nBus = options.nBus,
            .nVendor = options.nVendor,
            .nProduct = options.nProduct,
            .nVersion = READER_VERSION};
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

CUhidTransport::CUhidTransport(Options options) : m_options(std::move(options)) {}

bool CUhidTransport::PlugIn(CReaderPort&, std::string& strError) {
    if (m_uhid.Handle() < 0 && !m_uhid.Open(strError))
        return false;
    return m_uhid.Create(ReaderIdentity(m_options), READER_REPORT_DESCRIPTOR, strError);
}

void CUhidTransport::Unplug() {
    m_uhid.Destroy();
}

bool CUhidTransport::Serve(CReaderPort& port, std::string& strError) {
    uhid_event event;
    if (!m_uhid.ReadEvent(event)) {
        strError = std::string("reading from /dev/uhid failed: ") + std::strerror(errno);
        return false;
    }
    switch (event.type) {
    case UHID_START:
        port.Log("started by the kernel");
        break;
    case UHID_STOP:
        port.Log("stopped by the kernel");
        break;
    case UHID_OPEN:
        port.Log("opened by a program");
        break;
    case UHID_CLOSE:
        port.Log("closed by the last program");
        break;
    case UHID_OUTPUT:
        port.TakeOutputReport({event.u.output.data, event.u.output.size},
                              std::string("received ") + DescribeReportType(event.u.output.rtype) +
                                  " report");
        break;
    case UHID_GET_REPORT:
        OnGetReport(port, event.u.get_report);
        break;
    case UHID_SET_REPORT:
        OnSetReport(port, event.u.set_report);
        break;
    default:
        break;
    }
    return true;
}

bool CUhidTransport::SendInputReport(std::span<const uint8_t> report) {
    return m_uhid.SendInputReport(report);
}

void CUhidTransport::OnGetReport(CReaderPort& port, const uhid_get_report_req& request) {
    char szId[8];
    std::snprintf(szId, sizeof(szId), "%02X", request.rnum);
    port.Log(std::string("asked for ") + DescribeReportType(request.rtype) + " report " + szId);
    const auto report =
        request.rtype == UHID_INPUT_REPORT ? port.AnswerGetReport(request.rnum) : std::nullopt;
    if (!report) {
        port.Log("refused: the reader has no such report");
        m_uhid.ReplyGetReport(request.id, EIO, {});
        return;
    }
    if (report->empty()) {
        port.Log("not answered: the kernel's wait runs out");
        return;
    }
    port.LogReport("answered", *report);
    m_uhid.ReplyGetReport(request.id, 0, *report);
}

void CUhidTransport::OnSetReport(CReaderPort& port, const uhid_set_report_req& request) {
    const std::span<const uint8_t> report(request.data, request.size);
    const std::string strHow = std::string("set ") + DescribeReportType(request.rtype) + " report";
    if (request.rtype != UHID_OUTPUT_REPORT) {
        port.LogReport(strHow, report);
        port.Log("refused: the reader takes output reports only");
        m_uhid.ReplySetReport(request.id, EIO);
        return;
    }
    port.TakeOutputReport(report, strHow);
    m_uhid.ReplySetReport(request.id, 0);
}
