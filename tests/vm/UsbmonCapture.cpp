/*
 * Collects the kernel's text trace of USB traffic and turns finished lines into Transfer records
 * that can be searched. Start opens the trace without blocking, Take drains what has queued up
 * since, and FindTransfer picks the first match from a list that Take returned. A line cut off at
 * the end of one read stays in m_strPartial until a later Take completes it.
 */
#include "tests/vm/UsbmonCapture.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace {
// Bus 0: every bus at once; "u": the text with setup packets and up to 32 bytes of data.
constexpr const char* USBMON_ALL_BUSES = "/sys/kernel/debug/usb/usbmon/0u";

// "tag timestamp event type:bus:device:endpoint status [s setup... | interval] length = data"
CUsbmonCapture::Transfer ParseLine(const std::string& strLine) {
    // The address word is found by its shape, not its position: "Ci:1:005:0" gives the pipe "Ci",
    // and the word before it gives the event.
    static const std::regex ADDRESS(R"(^([CZIB][io]):\d+:\d+:\d+$)");
    CUsbmonCapture::Transfer transfer{'?', {}, {}, {}, strLine};
    std::istringstream words(strLine);
    std::vector<std::string> astrWords;
    for (std::string strWord; words >> strWord;)
        astrWords.push_back(strWord);
    // Starts at 1 so that the word before the address exists.
    for (size_t i = 1; i < astrWords.size(); ++i) {
        std::smatch match;
        if (!std::regex_match(astrWords[i], match, ADDRESS))
            continue;
        transfer.nEvent = astrWords[i - 1].empty() ? '?' : astrWords[i - 1][0];
        transfer.strPipe = match[1];
        if (i + 7 < astrWords.size() && astrWords[i + 1] == "s")
            for (size_t j = i + 2; j < i + 7; ++j)
                transfer.strSetup += (transfer.strSetup.empty() ? "" : " ") + astrWords[j];
        break;
    }
    // Captured bytes come in groups, which are joined: "= 01020304 05" becomes "0102030405". A
    // line without "=" leaves strData empty.
    const auto equals = std::find(astrWords.begin(), astrWords.end(), "=");
    if (equals != astrWords.end())
        for (auto it = equals + 1; it != astrWords.end(); ++it)
            transfer.strData += *it;
    return transfer;
}
} // namespace

CUsbmonCapture::~CUsbmonCapture() {
    if (m_fd >= 0)
        close(m_fd);
}

bool CUsbmonCapture::Start(std::string& strError) {
    m_fd = open(USBMON_ALL_BUSES, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        strError = std::string("cannot open ") + USBMON_ALL_BUSES + ": " + std::strerror(errno);
    return m_fd >= 0;
}

std::vector<CUsbmonCapture::Transfer> CUsbmonCapture::Take() {
    char szBuffer[4096];
    ssize_t nRead = 0;
    // The handle does not block, so a drained trace makes read fail and ends the loop. Without an
    // open handle nothing is read.
    while (m_fd >= 0 && (nRead = read(m_fd, szBuffer, sizeof(szBuffer))) > 0)
        m_strPartial.append(szBuffer, static_cast<size_t>(nRead));
    std::vector<Transfer> transfers;
    size_t nEnd = 0;
    while ((nEnd = m_strPartial.find('\n')) != std::string::npos) {
        transfers.push_back(ParseLine(m_strPartial.substr(0, nEnd)));
        m_strPartial.erase(0, nEnd + 1);
    }
    return transfers;
}

const CUsbmonCapture::Transfer* FindTransfer(const std::vector<CUsbmonCapture::Transfer>& transfers,
                                             char nEvent, const std::string& strPipe,
                                             const std::string& strSetupPrefix,
                                             const std::string& strDataPrefix) {
    const auto it = std::find_if(transfers.begin(), transfers.end(), [&](const auto& transfer) {
        return transfer.nEvent == nEvent && transfer.strPipe == strPipe &&
               transfer.strSetup.starts_with(strSetupPrefix) &&
               transfer.strData.starts_with(strDataPrefix);
    });
    // The pointer refers into the caller's vector and is valid only while that vector lives
    // unchanged.
    return it == transfers.end() ? nullptr : &*it;
}
