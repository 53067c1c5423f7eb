#include "ui/VorentaDlg.h"

#include <algorithm>

#include "device/HidStatus.h"
#include "protocol/BaudRate.h"

void CVorentaDlg::OnBnClickedGetBaud() {
    ReportBuffer report{};
    report[0] = INPUT_REPORT_BAUD_RATE;
    uint32_t nBytes = 0;
    // A failed request leaves the buffer as it was, and a short or foreign answer fills only
    // part of it: neither holds the reader's rate.
    const uint8_t nStatus =
        m_hidDevice.GetInputReport_Control(report.data(), report.size(), &nBytes);
    const std::optional<uint32_t> nAnswered =
        nStatus == HID_DEVICE_SUCCESS
            ? DecodeBaudRateAnswer(std::span(report).first(std::min<size_t>(nBytes, report.size())))
            : std::nullopt;
    if (!nAnswered) {
        ShowCommunicateFailed();
        return;
    }
    m_nBaudRate = *nAnswered;
    UpdateData(false);
}

void CVorentaDlg::OnBnClickedSetBaud() {
    // Text that is no number has been refused with the prompt: nothing goes to the reader.
    if (!UpdateData(true))
        return;
    ReportBuffer report = EncodeBaudRateReport(m_nBaudRate);
    if (m_hidDevice.SetOutputReport_Control(report.data(), report.size()) != HID_DEVICE_SUCCESS)
        ShowCommunicateFailed();
}
