#include "cli/ReaderMonitor.h"

#include <chrono>
#include <span>
#include <vector>

#include "cli/CtlExitCodes.h"
#include "cli/CtlLines.h"
#include "cli/CtlOutput.h"
#include "cli/ReportText.h"
#include "device/HidStatus.h"
#include "protocol/Reports.h"

int MonitorReader(CHIDDevice& device, const std::string& strPath, bool bJson, std::ostream& out,
                  std::ostream& err, const std::atomic<int>& nStopSignal) {
    std::vector<uint8_t> buffer = MakeInputReportBuffer(device);
    // On stderr, so that stdout holds the reports alone.
    err << FormatCtlLine("monitoring " + EscapeControlCharactersKeepingBackslashes(strPath) +
                         "; Ctrl+C ends")
        << std::flush;
    while (nStopSignal == 0) {
        uint32_t nRead = 0;
        const uint8_t status = device.GetInputReport_Interrupt(
            buffer.data(), static_cast<uint32_t>(buffer.size()), 1, &nRead);
        if (status == HID_DEVICE_TRANSFER_TIMEOUT)
            continue;
        if (status != HID_DEVICE_SUCCESS) {
            err << FormatReaderLine(strPath,
                                    std::string("reading failed: ") + DescribeHidStatus(status))
                << std::flush;
            return CTL_EXIT_IO_ERROR;
        }
        const std::string strLine =
            FormatMonitorLine(std::chrono::system_clock::now(),
                              std::span<const uint8_t>(buffer.data(), nRead), bJson);
        // Nobody reads on (a pipe's reader has gone): stop rather than read in vain.
        if (!WriteOutput(out, err, strLine))
            return CTL_EXIT_IO_ERROR;
    }
    return CTL_EXIT_DONE;
}
