#include "ui/VorentaDlg.h"

#include <chrono>
#include <vector>

#include "device/HidStatus.h"

namespace {
// A read that fails faster than this (a device in error, or gone before its removal is
// handled) is followed by a pause of the same length, so the loop never spins a core.
constexpr auto FAST_FAILURE = std::chrono::milliseconds(10);
} // namespace

uint32_t CVorentaDlg::ReaderThreadProc(CVorentaDlg* pDlg) {
    // The judgement sees the report as long as it came, and only the bytes read.
    std::vector<uint8_t> abBuffer = MakeInputReportBuffer(pDlg->m_hidDevice);
    const auto nSize = static_cast<uint32_t>(abBuffer.size());
    // Where a stop can wake the read, idle is a wait with no end: no wake-ups at all. Elsewhere
    // the connection's bounded wait is how soon a stop is seen.
    const bool bWakeable = pDlg->m_hidDevice.CanWakeRead();
    bool bGoneReported = false;
    do {
        uint32_t nBytesRead = 0;
        const auto readStart = std::chrono::steady_clock::now();
        const uint8_t nStatus =
            bWakeable ? pDlg->m_hidDevice.GetInputReport_Interrupt(abBuffer.data(), nSize, 1,
                                                                   &nBytesRead, HID_WAIT_FOREVER)
                      : pDlg->m_hidDevice.GetInputReport_Interrupt(abBuffer.data(), nSize, 1,
                                                                   &nBytesRead);
        if (nStatus == HID_DEVICE_SUCCESS)
            pDlg->HandleInputReport(std::span(abBuffer).first(nBytesRead));
        // A stop's wake also ends a read at once; then the pause would only delay the end.
        else if (std::chrono::steady_clock::now() - readStart < FAST_FAILURE && pDlg->m_bReading)
            std::this_thread::sleep_for(FAST_FAILURE);
        // Its removal may never be announced, or the node's name already be a new device's:
        // the read's word ends the connection too. Posted, as the ending waits for this thread.
        if (nStatus == HID_DEVICE_GONE && !bGoneReported) {
            bGoneReported = true;
            pDlg->m_guiThreadCall.Call([pDlg] {
                QMetaObject::invokeMethod(pDlg, &CVorentaDlg::OnConnectionGone,
                                          Qt::QueuedConnection);
            });
        }
    } while (pDlg->m_bReading);
    // StopReaderThread waits in an event loop for this word.
    pDlg->m_guiThreadCall.Call([pDlg] { pDlg->m_bReaderEnded = true; });
    return 1;
}
