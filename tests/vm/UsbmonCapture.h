#pragma once

#include <string>
#include <vector>

// The USB traffic of every bus as the kernel's usbmon prints it (its text interface, debugfs),
// for checks of which pipe carried a report. Needs root, usbmon and debugfs mounted.
class CUsbmonCapture {
public:
    // One line of usbmon's text: a submission (S) or completion (C) on a pipe.
    struct Transfer {
        char nEvent;          // 'S', 'C' or 'E'
        std::string strPipe;  // "Ci", "Co", "Ii", "Io", ... (type and direction)
        std::string strSetup; // a control submission's setup packet: "21 09 02fd 0000 003d"
        std::string strData;  // the captured data, in lower-case hex without spaces
        std::string strLine;
    };

    CUsbmonCapture() = default;
    ~CUsbmonCapture();
    CUsbmonCapture(const CUsbmonCapture&) = delete;
    CUsbmonCapture& operator=(const CUsbmonCapture&) = delete;

    bool Start(std::string& strError);
    // What was captured since Start, or since the previous call.
    std::vector<Transfer> Take();

private:
    int m_fd = -1;
    std::string m_strPartial;
};

// The first captured transfer of this event on this pipe whose setup packet and data begin as
// given, or null. An empty prefix matches anything.
const CUsbmonCapture::Transfer* FindTransfer(const std::vector<CUsbmonCapture::Transfer>& transfers,
                                             char nEvent, const std::string& strPipe,
                                             const std::string& strSetupPrefix,
                                             const std::string& strDataPrefix);
