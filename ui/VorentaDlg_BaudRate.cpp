#include "ui/VorentaDlg.h"

#include "device/HidStatus.h"
#include "protocol/BaudRate.h"

void CVorentaDlg::OnBnClickedGetBaud() {
    ReportBuffer report{};
    report[0] = INPUT_REPORT_BAUD_RATE;
    // A failed request leaves the buffer as it was: its zeros are not the reader's rate.
    if (m_hidDevice.GetInputReport_Control(report.data(), report.size()) != HID_DEVICE_SUCCESS) {
        ShowCommunicateFailed();
        return;
    }
    m_nBaudRate = DecodeBaudRateReport(report);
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
