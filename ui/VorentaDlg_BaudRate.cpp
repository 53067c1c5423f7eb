#include "ui/VorentaDlg.h"

#include "device/HidStatus.h"
#include "protocol/BaudRate.h"

void CVorentaDlg::OnBnClickedGetBaud() {
    const CBaudRateReading reading = ReadBaudRate(m_hidDevice);
    if (!reading.nBaudRate) {
        ShowCommunicateFailed();
        return;
    }
    m_nBaudRate = *reading.nBaudRate;
    UpdateData(false);
}

void CVorentaDlg::OnBnClickedSetBaud() {
    // Text that is no number has been refused with the prompt: nothing goes to the reader.
    if (!UpdateData(true))
        return;
    if (WriteBaudRate(m_hidDevice, m_nBaudRate) != HID_DEVICE_SUCCESS)
        ShowCommunicateFailed();
}
