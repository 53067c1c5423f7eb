#include "cli/ReaderMonitor.h"

#include <chrono>
#include <span>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CtlExitCodes.h"
#include "cli/CtlOutput.h"
#include "cli/ReportText.h"
#include "device/HidStatus.h"
#include "protocol/Reports.h"

int MonitorReader(CHIDDevice& device, const std::string& strPath, bool bJson, std::ostream& out,
                  std::ostream& err, const std::atomic<int>& nStopSignal) {
    std::vector<uint8_t> buffer = MakeInputReportBuffer(device);
    // On stderr, so that stdout holds the reports alone.
    err << "tk318ctl: monitoring " << EscapeControlCharacters(strPath) << "; Ctrl+C ends"
        << std::endl;
    while (nStopSignal == 0) {
        uint32_t nRead = 0;
        const uint8_t status = device.GetInputReport_Interrupt(
            buffer.data(), static_cast<uint32_t>(buffer.size()), 1, &nRead);
        if (status == HID_DEVICE_TRANSFER_TIMEOUT)
            continue;
        if (status != HID_DEVICE_SUCCESS) {
            err << "tk318ctl: " << EscapeControlCharacters(strPath)
                << ": reading failed: " << DescribeHidStatus(status) << std::endl;
            return CTL_EXIT_IO_ERROR;
        }
        const std::string strTime = FormatLocalTimestamp(std::chrono::system_clock::now());
        const std::string strBytes =
            FormatReportBytes(std::span<const uint8_t>(buffer.data(), nRead));
        const std::string strLine =
            bJson ? QJsonDocument(QJsonObject{{"time", QString::fromStdString(strTime)},
                                              {"report", QString::fromStdString(strBytes)}})
                        .toJson(QJsonDocument::Compact)
                        .toStdString()
                  : strTime + "  " + strBytes;
        // Nobody reads on (a pipe's reader has gone): stop rather than read in vain.
        if (!WriteOutput(out, err, strLine + '\n'))
            return CTL_EXIT_IO_ERROR;
    }
    return CTL_EXIT_DONE;
}
