/*
 * Implements the HID backend on Windows by joining the device list, the device watch and the
 * connection class. Listing filters the present interfaces by their ids, and opening by path
 * yields a connection that takes over the device handle. Opening checks in turn that the path
 * opens, that the device has the ids asked for and hangs on USB, and that its report lengths can
 * be read. The only state kept is the current watch, which a new one replaces.
 */
#include "device/WindowsHidBackend.h"

#include <string>

#include <windows.h>

extern "C" {
#include <hidsdi.h>
}

#include "device/HidStatus.h"
#include "device/WindowsDeviceList.h"
#include "device/WindowsDeviceWatch.h"
#include "device/WindowsHidConnection.h"
#include "device/WindowsText.h"

namespace {
// Turns an open's error into a status for the caller. A device held exclusively by another program
// counts as permission denied, like a refusal by its security, and a malformed path counts as not
// found.
uint8_t StatusFromOpenError(DWORD nError) {
    switch (nError) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return HID_DEVICE_PERMISSION_DENIED;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_INVALID_NAME:
        return HID_DEVICE_NOT_FOUND;
    default:
        return HID_DEVICE_UNKNOWN_ERROR;
    }
}

// A handle to read and write reports on, overlapped, that leaves the device to other programs too.
HANDLE OpenForReports(const std::string& strPath) {
    return CreateFileW(WidenText(strPath).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OVERLAPPED, nullptr);
}

// Both lengths count the report id byte, so a device with 64 bytes of data in its reports gives
// 65.
struct CReportLengths {
    uint16_t nInput = 0;
    uint16_t nOutput = 0;
};

// The longest input and output reports, report id included, as the device's caps give them.
bool ReadReportLengths(HANDLE hDevice, CReportLengths* pLengths) {
    PHIDP_PREPARSED_DATA pPreparsed = nullptr;
    if (!HidD_GetPreparsedData(hDevice, &pPreparsed))
        return false;
    HIDP_CAPS caps{};
    // The parsed data is freed whether or not the caps were read. If they were not, caps is still
    // zero and so are both lengths.
    const bool bRead = HidP_GetCaps(pPreparsed, &caps) == HIDP_STATUS_SUCCESS;
    HidD_FreePreparsedData(pPreparsed);
    pLengths->nInput = caps.InputReportByteLength;
    pLengths->nOutput = caps.OutputReportByteLength;
    // An input length of 0 is refused, since the connection sizes its read buffer by it and writes
    // the report id to its first byte. An output length of 0 is accepted; writes then fail in
    // PadOutputReport.
    return bRead && pLengths->nInput > 0;
}
} // namespace

HidBackend& HidBackend::System() {
    // Made on the first call and shared by all callers until the process ends.
    static CWindowsHidBackend backend;
    return backend;
}

// Constructor and destructor are defined here because the header only declares
// CWindowsDeviceWatch, and the unique_ptr needs the complete type to delete it.
CWindowsHidBackend::CWindowsHidBackend() = default;

CWindowsHidBackend::~CWindowsHidBackend() = default;

uint32_t CWindowsHidBackend::GetNumHidDevices(uint16_t vid, uint16_t pid) {
    // Costs a full enumeration, which opens every HID interface present, and holds only for that
    // moment.
    return static_cast<uint32_t>(EnumerateDevices(vid, pid).size());
}

// In SetupAPI's order, so that counting, listing and opening agree.
std::vector<HidDeviceInfo> CWindowsHidBackend::EnumerateDevices(uint16_t vid, uint16_t pid) {
    std::vector<HidDeviceInfo> devices;
    for (const std::string& strPath : ListHidInterfacePaths()) {
        if (std::optional<HidDeviceInfo> info = DescribeHidInterface(strPath, vid, pid))
            devices.push_back(std::move(*info));
    }
    return devices;
}

uint8_t CWindowsHidBackend::OpenDevice(uint32_t index, uint16_t vid, uint16_t pid,
                                       std::unique_ptr<HidConnection>& connection) {
    return OpenListedDevice(index, vid, pid, connection);
}

// The system's own judgement of the interface's security and of the handles others hold on it,
// by an open as OpenDevicePath makes, closed at once.
bool CWindowsHidBackend::MayOpenDeviceNode(const std::string& strPath) {
    const HANDLE hDevice = OpenForReports(strPath);
    if (hDevice == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(hDevice);
    return true;
}

uint8_t CWindowsHidBackend::OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                                           std::unique_ptr<HidConnection>& connection) {
    // Dropped first, so that a connection the caller still held on the device is closed before the
    // new open, and every failure below leaves the pointer empty.
    connection.reset();
    const HANDLE hDevice = OpenForReports(strPath);
    if (hDevice == INVALID_HANDLE_VALUE)
        return StatusFromOpenError(GetLastError());
    // The ids of the device open on the handle, and what is known of it while it is open.
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    // The ids come from the handle just opened, so they belong to the device that will be used.
    // DescribeHidInterface then opens the path a second time, which works beside hDevice because
    // both opens share reading and writing.
    const std::optional<HidDeviceInfo> opened = HidD_GetAttributes(hDevice, &attributes) &&
                                                        attributes.VendorID == vid &&
                                                        attributes.ProductID == pid
                                                    ? DescribeHidInterface(strPath, vid, pid)
                                                    : std::nullopt;
    if (!opened) {
        CloseHandle(hDevice);
        return HID_DEVICE_NOT_FOUND;
    }
    CReportLengths lengths;
    if (!ReadReportLengths(hDevice, &lengths)) {
        CloseHandle(hDevice);
        return HID_DEVICE_UNKNOWN_ERROR;
    }
    // From here the connection owns hDevice and closes it; each failure before this point had to
    // close it itself.
    connection =
        std::make_unique<CWindowsHidConnection>(hDevice, lengths.nInput, lengths.nOutput, *opened);
    return HID_DEVICE_SUCCESS;
}

void CWindowsHidBackend::WatchDevices(std::function<void(bool bArrived)> onChange) {
    // An empty callback must not be wrapped: the lambda around it would count as a callback, so a
    // watch would start and call an empty function at the first change.
    if (!onChange) {
        WatchDeviceNodes({});
        return;
    }
    WatchDeviceNodes([onChange = std::move(onChange)](bool bArrived, const std::string&) {
        onChange(bArrived);
    });
}

void CWindowsHidBackend::WatchDeviceNodes(
    std::function<void(bool bArrived, const std::string& strPath)> onChange) {
    // The old watch ends before the new one starts, so at most one exists, and callbacks that the
    // old one had queued are dropped with it. An empty onChange just stops watching.
    m_pWatch.reset();
    if (onChange)
        m_pWatch = std::make_unique<CWindowsDeviceWatch>(std::move(onChange));
}

std::optional<HidDeviceInfo> CWindowsHidBackend::DescribeDevicePath(const std::string& strPath,
                                                                    uint16_t vid, uint16_t pid) {
    return DescribeHidInterface(strPath, vid, pid);
}
