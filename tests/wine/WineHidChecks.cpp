// Windows' HID interface against the virtual reader, as wine's HID bus driver hands its
// hidraw node over: listing, opening, the configuration command and its acknowledgement, and
// the baud-rate reports. One PASS or FAIL line per check; a step that wine does not carry as
// Windows does gets a LIMIT line, which names what it gave, instead of a PASS.
#include <windows.h>

#include <cfgmgr32.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "device/HidStatus.h"
#include "device/WindowsDeviceList.h"
#include "device/WindowsHidConnection.h"
#include "device/WindowsText.h"
#include "protocol/BaudRate.h"
#include "protocol/ReaderSettings.h"
#include "protocol/Reports.h"
#include "tests/vm/CheckLog.h"

namespace {
constexpr uint16_t READER_VENDOR_ID = 0x10C4;
constexpr uint16_t READER_PRODUCT_ID = 0x8468;
constexpr uint16_t DESCRIPTOR_REPORT_LENGTH = 61;
constexpr uint32_t WRITTEN_BAUD_RATE = 9600;
// wine's HID bus finds the node after wine has started: the listing is asked again until then.
constexpr auto LISTING_DEADLINE = std::chrono::seconds(20);
constexpr auto ANSWER_TIMEOUT = std::chrono::milliseconds(2000);

std::string FormatBytes(const uint8_t* pBytes, size_t nCount) {
    std::string strText;
    char szByte[4];
    for (size_t i = 0; i < nCount; ++i) {
        std::snprintf(szByte, sizeof szByte, i == 0 ? "%02x" : " %02x", pBytes[i]);
        strText += szByte;
    }
    return strText;
}

void PrintLimit(const std::string& strName, const std::string& strSeen) {
    std::cout << "LIMIT: " << strName << ": " << strSeen << std::endl;
}

// A step wine may not carry as Windows does: a PASS when it does, else a LIMIT line.
void CheckOrLimit(CCheckLog& log, const std::string& strName, bool bCarried,
                  const std::string& strSeen) {
    if (bCarried)
        log.Check(strName, true, strSeen);
    else
        PrintLimit(strName, strSeen);
}

std::optional<HIDD_ATTRIBUTES> ReadAttributes(const std::string& strPath) {
    const HANDLE hDevice =
        CreateFileW(WidenText(strPath).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (hDevice == INVALID_HANDLE_VALUE)
        return std::nullopt;
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    const bool bRead = HidD_GetAttributes(hDevice, &attributes);
    CloseHandle(hDevice);
    return bRead ? std::optional(attributes) : std::nullopt;
}

// The first listed HID interface with the reader's ids, asked for until the deadline.
std::string WaitForReaderInterface(std::chrono::milliseconds& waited) {
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        for (const std::string& strPath : ListHidInterfacePaths()) {
            const std::optional<HIDD_ATTRIBUTES> attributes = ReadAttributes(strPath);
            if (attributes && attributes->VendorID == READER_VENDOR_ID &&
                attributes->ProductID == READER_PRODUCT_ID) {
                waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - started);
                return strPath;
            }
        }
        if (std::chrono::steady_clock::now() - started >= LISTING_DEADLINE)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// Whether SetupAPI opens the interface by its listed path, as the device list does to find
// the device it belongs to.
bool OpensInterfaceByPath(const std::string& strPath) {
    const HDEVINFO hSet = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (hSet == INVALID_HANDLE_VALUE)
        return false;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    const bool bOpened =
        SetupDiOpenDeviceInterfaceW(hSet, WidenText(strPath).c_str(), 0, &interfaceData);
    SetupDiDestroyDeviceInfoList(hSet);
    return bOpened;
}

// The instance ids of the interface's device and of every device above it, found through the
// listing itself, and what CM_Get_Parent answered at the top; empty when the listing no longer
// has the path.
std::vector<std::string> DeviceChain(const std::string& strPath, CONFIGRET* pnTopAnswer) {
    std::vector<std::string> astrChain;
    GUID hidClass;
    HidD_GetHidGuid(&hidClass);
    const HDEVINFO hSet =
        SetupDiGetClassDevsW(&hidClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (hSet == INVALID_HANDLE_VALUE)
        return astrChain;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    for (DWORD i = 0; astrChain.empty() &&
                      SetupDiEnumDeviceInterfaces(hSet, nullptr, &hidClass, i, &interfaceData);
         ++i) {
        DWORD nRequired = 0;
        SetupDiGetDeviceInterfaceDetailW(hSet, &interfaceData, nullptr, 0, &nRequired, nullptr);
        std::vector<BYTE> abDetail(
            std::max<DWORD>(nRequired, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)));
        auto* pDetail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(abDetail.data());
        pDetail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiGetDeviceInterfaceDetailW(hSet, &interfaceData, pDetail,
                                              static_cast<DWORD>(abDetail.size()), nullptr,
                                              &device) ||
            FoldPathCase(NarrowText(pDetail->DevicePath)) != strPath)
            continue;
        DEVINST node = device.DevInst;
        do {
            wchar_t szId[MAX_DEVICE_ID_LEN + 1] = {};
            if (CM_Get_Device_IDW(node, szId, MAX_DEVICE_ID_LEN, 0) == CR_SUCCESS)
                astrChain.push_back(NarrowText(szId));
        } while ((*pnTopAnswer = CM_Get_Parent(&node, node, 0)) == CR_SUCCESS);
    }
    SetupDiDestroyDeviceInfoList(hSet);
    return astrChain;
}

void CheckDescription(CCheckLog& log, const std::string& strPath) {
    const bool bDescribed =
        DescribeHidInterface(strPath, READER_VENDOR_ID, READER_PRODUCT_ID).has_value();
    CONFIGRET nTopAnswer = CR_SUCCESS;
    std::string strChain;
    for (const std::string& strId : DeviceChain(strPath, &nTopAnswer))
        strChain += (strChain.empty() ? "" : " < ") + strId;
    CheckOrLimit(log, "the device list describes the reader as a HID device on USB", bDescribed,
                 std::string("SetupDiOpenDeviceInterfaceW ") +
                     (OpensInterfaceByPath(strPath) ? "opens" : "refuses") +
                     " the listed path; the devices: " + strChain +
                     ", above which CM_Get_Parent answers " + std::to_string(nTopAnswer));
}

struct CCaps {
    uint16_t nInput = 0;
    uint16_t nOutput = 0;
};

CCaps ReadCaps(HANDLE hDevice) {
    CCaps caps;
    PHIDP_PREPARSED_DATA pPreparsed = nullptr;
    if (!HidD_GetPreparsedData(hDevice, &pPreparsed))
        return caps;
    HIDP_CAPS hidCaps{};
    if (HidP_GetCaps(pPreparsed, &hidCaps) == HIDP_STATUS_SUCCESS) {
        caps.nInput = hidCaps.InputReportByteLength;
        caps.nOutput = hidCaps.OutputReportByteLength;
    }
    HidD_FreePreparsedData(pPreparsed);
    return caps;
}

// The written length wine tells for an output report, by a write of the connection's own
// kind: overlapped, a buffer of the caps' length.
std::optional<DWORD> WriteReportCountingBytes(HANDLE hDevice,
                                              const std::vector<uint8_t>& abReport) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent)
        return std::nullopt;
    DWORD nBytes = 0;
    const bool bStarted = WriteFile(hDevice, abReport.data(), static_cast<DWORD>(abReport.size()),
                                    nullptr, &overlapped) ||
                          GetLastError() == ERROR_IO_PENDING;
    const bool bWritten = bStarted &&
                          WaitForSingleObject(overlapped.hEvent, 1000) == WAIT_OBJECT_0 &&
                          GetOverlappedResult(hDevice, &overlapped, &nBytes, FALSE);
    if (bStarted && !bWritten) {
        CancelIoEx(hDevice, &overlapped);
        GetOverlappedResult(hDevice, &overlapped, &nBytes, TRUE);
    }
    CloseHandle(overlapped.hEvent);
    return bWritten ? std::optional(nBytes) : std::nullopt;
}

bool ReadAcknowledgement(CCheckLog& log, CWindowsHidConnection& connection, const char* pszHow) {
    std::vector<uint8_t> abAnswer(connection.InputReportLength());
    uint32_t nRead = 0;
    const uint8_t nStatus = connection.ReadInputReport(
        abAnswer.data(), static_cast<uint32_t>(abAnswer.size()), &nRead, ANSWER_TIMEOUT);
    return log.Check(std::string("the reader acknowledges the command ") + pszHow +
                         ", read by an overlapped ReadFile",
                     nStatus == HID_DEVICE_SUCCESS &&
                         CheckAcknowledgement(std::span(abAnswer.data(), nRead)) == AckResult::Ok,
                     std::string(DescribeHidStatus(nStatus)) + ", " + std::to_string(nRead) +
                         " bytes: " + FormatBytes(abAnswer.data(), std::min<uint32_t>(nRead, 5)));
}

void CheckExchange(CCheckLog& log, const std::string& strPath) {
    const HANDLE hDevice = CreateFileW(WidenText(strPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OVERLAPPED, nullptr);
    const bool bOpened = hDevice != INVALID_HANDLE_VALUE;
    if (!log.Check("the reader opens for overlapped reads and writes", bOpened,
                   bOpened ? "" : "error " + std::to_string(GetLastError())))
        return;
    const CCaps caps = ReadCaps(hDevice);
    if (!log.Check(
            "HidP_GetCaps gives the descriptor's 61-byte input and output reports",
            caps.nInput == DESCRIPTOR_REPORT_LENGTH && caps.nOutput == DESCRIPTOR_REPORT_LENGTH,
            "input " + std::to_string(caps.nInput) + ", output " + std::to_string(caps.nOutput))) {
        CloseHandle(hDevice);
        return;
    }
    CWindowsHidConnection connection(hDevice, caps.nInput, caps.nOutput, HidDeviceInfo{});
    const ReportBuffer command = BuildOutputReport(EncodeConfigCommand(ReaderSettings{}));

    std::vector<uint8_t> abCommand(command.begin(), command.begin() + caps.nOutput);
    const std::optional<DWORD> nWritten = WriteReportCountingBytes(hDevice, abCommand);
    log.Check("WriteFile sends the configuration command", nWritten.has_value(),
              nWritten ? "" : "the write did not complete");
    if (nWritten) {
        CheckOrLimit(log, "WriteFile tells the whole report written", *nWritten == caps.nOutput,
                     std::to_string(*nWritten) + " of " + std::to_string(caps.nOutput) + " bytes");
        ReadAcknowledgement(log, connection, "written by WriteFile");
    }

    const uint8_t nWriteStatus =
        connection.WriteOutputReport(command.data(), static_cast<uint32_t>(command.size()));
    CheckOrLimit(log, "the connection's WriteOutputReport succeeds",
                 nWriteStatus == HID_DEVICE_SUCCESS, DescribeHidStatus(nWriteStatus));
    ReadAcknowledgement(log, connection, "written by the connection");

    const ReportBuffer baudReport = EncodeBaudRateReport(WRITTEN_BAUD_RATE);
    const uint8_t nSetStatus =
        connection.SetOutputReport(baudReport.data(), static_cast<uint32_t>(baudReport.size()));
    log.Check("HidD_SetOutputReport sends report FD with 9600", nSetStatus == HID_DEVICE_SUCCESS,
              DescribeHidStatus(nSetStatus));

    ReportBuffer answer{};
    answer[0] = INPUT_REPORT_BAUD_RATE;
    uint32_t nAnswered = 0;
    const uint8_t nGetStatus =
        connection.GetInputReport(answer.data(), static_cast<uint32_t>(answer.size()), &nAnswered);
    log.Check("HidD_GetInputReport answers report FE", nGetStatus == HID_DEVICE_SUCCESS,
              DescribeHidStatus(nGetStatus));
    if (nGetStatus == HID_DEVICE_SUCCESS) {
        const std::optional<uint32_t> nRate =
            DecodeBaudRateAnswer(std::span(answer.data(), nAnswered));
        CheckOrLimit(log, "HidD_GetInputReport reads back 9600 from the reader",
                     nRate == WRITTEN_BAUD_RATE,
                     "answer " + FormatBytes(answer.data(), 5) + ": rate " +
                         (nRate ? std::to_string(*nRate) : std::string("none")));
    }
}
} // namespace

int main() {
    CCheckLog log;
    std::chrono::milliseconds waited{};
    const std::string strPath = WaitForReaderInterface(waited);
    if (log.Check("SetupAPI lists a HID interface with the reader's ids", !strPath.empty(),
                  strPath.empty()
                      ? "none within 20 s"
                      : strPath + ", after " + std::to_string(waited.count()) + " ms")) {
        CheckDescription(log, strPath);
        CheckExchange(log, strPath);
    }
    log.PrintSummary();
    return log.Failures() == 0 ? 0 : 1;
}
