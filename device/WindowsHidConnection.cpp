/*
 * Moves reports to and from one open HID device, each through a buffer of the length its caps
 * give. Input reports come from one overlapped read that is started on demand, may outlast several
 * calls and is collected by the call that finds it finished. Writes have an overlapped structure
 * of their own and so leave that read alone. The handle, the events and a pending read belong to
 * the object, and the destructor ends the read before it closes them.
 */
#include "device/WindowsHidConnection.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <hidsdi.h>
}

#include "device/HidStatus.h"

namespace {
// How long a write may take before it counts as failed: a reader that takes no report for
// this long is not taking them.
constexpr DWORD WRITE_TIMEOUT_MS = 1000;

bool IsDeviceGoneError(DWORD nError) {
    switch (nError) {
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_FILE_NOT_FOUND:
    case ERROR_BROKEN_PIPE:
        return true;
    default:
        return false;
    }
}

// Keeps a device that has gone apart from a transfer that merely failed.
uint8_t StatusFromTransferError(DWORD nError) {
    return IsDeviceGoneError(nError) ? HID_DEVICE_GONE : HID_DEVICE_TRANSFER_FAILED;
}
} // namespace

// Either event may be null if it could not be made: without the wake event CanWakeRead is false,
// and without the read event each read fails at once. The port and serial number are copied, so
// they can still be told after the device has gone.
CWindowsHidConnection::CWindowsHidConnection(HANDLE hDevice, uint16_t nInputLength,
                                             uint16_t nOutputLength, const HidDeviceInfo& opened)
    : m_hDevice(hDevice), m_hWake(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
      m_nInputLength(nInputLength), m_nOutputLength(nOutputLength),
      m_strPortPath(opened.strPortPath), m_strSerialNumber(opened.strSerialNumber),
      m_abInput(nInputLength) {
    m_readOverlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CWindowsHidConnection::~CWindowsHidConnection() {
    if (m_bReadPending) {
        // The buffer and the event must outlive the read: wait until it has ended.
        CancelIoEx(m_hDevice, &m_readOverlapped);
        DWORD nBytes = 0;
        GetOverlappedResult(m_hDevice, &m_readOverlapped, &nBytes, TRUE);
    }
    CloseHandle(m_hDevice);
    if (m_readOverlapped.hEvent)
        CloseHandle(m_readOverlapped.hEvent);
    if (m_hWake)
        CloseHandle(m_hWake);
}

uint8_t CWindowsHidConnection::ReadInputReport(uint8_t* buffer, uint32_t size,
                                               uint32_t* bytesRead) {
    return ReadInputReport(buffer, size, bytesRead,
                           std::chrono::milliseconds(HID_INTERRUPT_READ_TIMEOUT_MS));
}

bool CWindowsHidConnection::StartRead(DWORD* pnError) {
    // A read left over from a call that timed out is taken up again. If call 1 times out and a
    // report arrives before call 2, call 2 finds the event set and returns that report without
    // waiting.
    if (m_bReadPending)
        return true;
    // Must come before ReadFile: a reset after it could wipe out the signal of a read that
    // finished at once, and the wait would miss the report.
    ResetEvent(m_readOverlapped.hEvent);
    // Finished at once or not, the outcome comes through the overlapped result.
    if (!ReadFile(m_hDevice, m_abInput.data(), static_cast<DWORD>(m_abInput.size()), nullptr,
                  &m_readOverlapped) &&
        GetLastError() != ERROR_IO_PENDING) {
        *pnError = GetLastError();
        return false;
    }
    m_bReadPending = true;
    return true;
}

uint8_t CWindowsHidConnection::ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead,
                                               std::chrono::milliseconds wait) {
    if (!m_readOverlapped.hEvent)
        return HID_DEVICE_TRANSFER_FAILED;
    // Without a wake event nothing could end an endless wait except a report or an error, so the
    // default timeout takes its place.
    if (wait == HID_WAIT_FOREVER && !CanWakeRead())
        wait = std::chrono::milliseconds(HID_INTERRUPT_READ_TIMEOUT_MS);
    // INFINITE is the largest DWORD, so a finite wait is held to one less and cannot turn endless
    // by its size. A negative wait becomes 0, which just polls.
    const DWORD nWaitMs =
        wait == HID_WAIT_FOREVER
            ? INFINITE
            : static_cast<DWORD>(std::clamp<int64_t>(wait.count(), 0, INFINITE - 1));
    DWORD nError = 0;
    if (!StartRead(&nError))
        return StatusFromTransferError(nError);
    // A report that has come wins over a wake, which then waits for the next read.
    const HANDLE ahWaits[] = {m_readOverlapped.hEvent, m_hWake};
    const DWORD nWoken = WaitForMultipleObjects(CanWakeRead() ? 2 : 1, ahWaits, FALSE, nWaitMs);
    // The read stays pending, so a report that comes later goes to the next call. To the caller a
    // wake looks the same as a timeout.
    if (nWoken == WAIT_OBJECT_0 + 1) {
        ResetEvent(m_hWake);
        return HID_DEVICE_TRANSFER_TIMEOUT;
    }
    if (nWoken == WAIT_TIMEOUT)
        return HID_DEVICE_TRANSFER_TIMEOUT;
    if (nWoken != WAIT_OBJECT_0)
        return HID_DEVICE_TRANSFER_FAILED;
    DWORD nBytes = 0;
    const BOOL bRead = GetOverlappedResult(m_hDevice, &m_readOverlapped, &nBytes, FALSE);
    // Cleared for a failed read as well, since that one has ended too; the next call then starts a
    // new one.
    m_bReadPending = false;
    if (!bRead)
        return StatusFromTransferError(GetLastError());
    // A report longer than the caller's buffer is cut and its rest is lost: 65 bytes read into a
    // buffer of 8 give 8, and bytesRead says 8.
    const uint32_t nCopied = std::min<uint32_t>(nBytes, size);
    std::memcpy(buffer, m_abInput.data(), nCopied);
    if (bytesRead)
        *bytesRead = nCopied;
    return HID_DEVICE_SUCCESS;
}

std::vector<uint8_t> CWindowsHidConnection::PadOutputReport(const uint8_t* report,
                                                            uint32_t size) const {
    // An empty result is how callers learn of a size they must refuse. With an output length of
    // 65, a report of 3 bytes gets 62 zeros after it, and one of 66 is refused.
    if (size == 0 || size > m_nOutputLength)
        return {};
    std::vector<uint8_t> abReport(m_nOutputLength, 0);
    std::memcpy(abReport.data(), report, size);
    return abReport;
}

uint8_t CWindowsHidConnection::WriteOutputReport(const uint8_t* report, uint32_t size) {
    std::vector<uint8_t> abReport = PadOutputReport(report, size);
    if (abReport.empty())
        return HID_DEVICE_TRANSFER_FAILED;
    // The structure, the event and abReport live on this call's stack, so no path may leave while
    // the write is still under way.
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent)
        return HID_DEVICE_TRANSFER_FAILED;
    DWORD nBytes = 0;
    BOOL bWritten = WriteFile(m_hDevice, abReport.data(), static_cast<DWORD>(abReport.size()),
                              nullptr, &overlapped);
    DWORD nError = bWritten ? ERROR_SUCCESS : GetLastError();
    if (bWritten || nError == ERROR_IO_PENDING) {
        // A write that finished at once has its event set and passes straight through. One that
        // ends between the timeout and the cancel still counts as written, because the result is
        // asked for only afterwards.
        if (WaitForSingleObject(overlapped.hEvent, WRITE_TIMEOUT_MS) != WAIT_OBJECT_0)
            CancelIoEx(m_hDevice, &overlapped);
        // After a cancel, this waits for the write to end before its buffer goes.
        bWritten = GetOverlappedResult(m_hDevice, &overlapped, &nBytes, TRUE);
        nError = bWritten ? ERROR_SUCCESS : GetLastError();
    }
    CloseHandle(overlapped.hEvent);
    if (!bWritten)
        return StatusFromTransferError(nError);
    // A write that moved fewer bytes than the padded report counts as failed.
    return nBytes == abReport.size() ? HID_DEVICE_SUCCESS : HID_DEVICE_TRANSFER_FAILED;
}

uint8_t CWindowsHidConnection::GetInputReport(uint8_t* buffer, uint32_t size) {
    return GetInputReport(buffer, size, nullptr);
}

// Windows tells no length of the answer: the report is the caps' length.
uint8_t CWindowsHidConnection::GetInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) {
    if (size == 0)
        return HID_DEVICE_INVALID_BUFFER_SIZE;
    std::vector<uint8_t> abReport(m_nInputLength, 0);
    // The caller names the report it wants by putting its id in the first byte of buffer, which is
    // why a size of 0 is refused first. On failure buffer is left as it was.
    abReport[0] = buffer[0];
    if (!HidD_GetInputReport(m_hDevice, abReport.data(), static_cast<ULONG>(abReport.size())))
        return StatusFromTransferError(GetLastError());
    const uint32_t nCopied = std::min<uint32_t>(size, m_nInputLength);
    std::memcpy(buffer, abReport.data(), nCopied);
    if (bytesRead)
        *bytesRead = nCopied;
    return HID_DEVICE_SUCCESS;
}

uint8_t CWindowsHidConnection::SetOutputReport(const uint8_t* report, uint32_t size) {
    std::vector<uint8_t> abReport = PadOutputReport(report, size);
    if (abReport.empty())
        return HID_DEVICE_TRANSFER_FAILED;
    // Unlike WriteOutputReport, this call has no timeout here and returns when Windows does.
    return HidD_SetOutputReport(m_hDevice, abReport.data(), static_cast<ULONG>(abReport.size()))
               ? HID_DEVICE_SUCCESS
               : StatusFromTransferError(GetLastError());
}

// The event stays set until a read's wait consumes it, so a wake sent before a read begins is not
// lost: it ends the next wait that finds no report. Several wakes before that count as one.
void CWindowsHidConnection::WakeRead() {
    if (CanWakeRead())
        SetEvent(m_hWake);
}
