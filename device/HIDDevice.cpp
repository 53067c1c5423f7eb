/*
 * Holds at most one connection obtained from the backend and forwards report transfers to it. The
 * connection pointer is the whole open state: an open has the backend fill it, Close empties it,
 * and the other methods test it before use, so a call on a closed device gets an error status or
 * an empty result. Nothing here locks that pointer, so opening and closing must not overlap with
 * other calls. Interrupt reads share one loop, while writes and control transfers share one
 * argument check.
 */
#include "device/HIDDevice.h"

#include "device/HidStatus.h"

CHIDDevice::CHIDDevice(HidBackend& backend) : m_backend(backend) {}

CHIDDevice::~CHIDDevice() = default;

uint8_t CHIDDevice::Open(uint32_t deviceIndex, uint16_t vid, uint16_t pid,
                         uint16_t /*numInputBuffers*/) {
    // A second open is refused rather than replacing the connection, so the current one stays
    // usable until Close.
    if (m_pConnection)
        return HID_DEVICE_ALREADY_OPENED;
    return m_backend.OpenDevice(deviceIndex, vid, pid, m_pConnection);
}

uint8_t CHIDDevice::OpenPath(const std::string& strPath, uint16_t vid, uint16_t pid,
                             uint16_t /*numInputBuffers*/) {
    if (m_pConnection)
        return HID_DEVICE_ALREADY_OPENED;
    return m_backend.OpenDevicePath(strPath, vid, pid, m_pConnection);
}

uint8_t CHIDDevice::Close() {
    // Destroying the connection is what releases the device; with none held this does nothing, so
    // repeated calls also succeed.
    m_pConnection.reset();
    return HID_DEVICE_SUCCESS;
}

bool CHIDDevice::IsOpened() const {
    return m_pConnection != nullptr;
}

uint16_t CHIDDevice::GetInputReportBufferLength() {
    return m_pConnection ? m_pConnection->InputReportLength() : 0;
}

uint8_t CHIDDevice::GetInputReport_Interrupt(uint8_t* buffer, uint32_t size, uint16_t numReports,
                                             uint32_t* bytesReturned) {
    return ReadReports(buffer, size, numReports, bytesReturned, std::nullopt);
}

uint8_t CHIDDevice::GetInputReport_Interrupt(uint8_t* buffer, uint32_t size, uint16_t numReports,
                                             uint32_t* bytesReturned,
                                             std::chrono::milliseconds wait) {
    return ReadReports(buffer, size, numReports, bytesReturned, wait);
}

uint8_t CHIDDevice::ReadReports(uint8_t* buffer, uint32_t size, uint16_t numReports,
                                uint32_t* bytesReturned,
                                std::optional<std::chrono::milliseconds> wait) {
    // Cleared before any check, so that an early return never leaves a stale count with the
    // caller.
    if (bytesReturned)
        *bytesReturned = 0;
    if (!m_pConnection)
        return HID_DEVICE_NOT_OPENED;
    const uint32_t reportLength = m_pConnection->InputReportLength();
    // The product is taken in 64 bits so that it cannot wrap and let a short buffer through.
    // Refusing zero reports here also protects the division below.
    if (!buffer || numReports == 0 || size < uint64_t{reportLength} * numReports)
        return HID_DEVICE_INVALID_BUFFER_SIZE;
    // With 200 bytes, 3 reports and a report length of 64, 192 bytes are needed and each share is
    // 66: reports start at 0, 66 and 132, and the last 2 bytes stay unused. A short report leaves
    // a gap before the next share.
    const uint32_t slot = size / numReports;
    uint32_t total = 0;
    for (uint16_t i = 0; i < numReports; ++i) {
        uint32_t count = 0;
        uint8_t* const pSlot = buffer + uint64_t{i} * slot;
        const uint8_t status = wait ? m_pConnection->ReadInputReport(pSlot, slot, &count, *wait)
                                    : m_pConnection->ReadInputReport(pSlot, slot, &count);
        // The first failure ends the loop, but reports already read stay in the buffer and
        // bytesReturned keeps their sum, so a timeout on the third still yields two.
        if (status != HID_DEVICE_SUCCESS)
            return status;
        total += count;
        if (bytesReturned)
            *bytesReturned = total;
    }
    return HID_DEVICE_SUCCESS;
}

uint8_t CHIDDevice::SetOutputReport_Interrupt(uint8_t* buffer, uint32_t size) {
    const uint8_t status = CheckTransfer(buffer, size);
    // The connection is dereferenced only once the check has passed, since that check also covers
    // the null pointer.
    return status != HID_DEVICE_SUCCESS ? status : m_pConnection->WriteOutputReport(buffer, size);
}

uint8_t CHIDDevice::GetInputReport_Control(uint8_t* buffer, uint32_t size) {
    const uint8_t status = CheckTransfer(buffer, size);
    return status != HID_DEVICE_SUCCESS ? status : m_pConnection->GetInputReport(buffer, size);
}

uint8_t CHIDDevice::GetInputReport_Control(uint8_t* buffer, uint32_t size,
                                           uint32_t* bytesReturned) {
    if (bytesReturned)
        *bytesReturned = 0;
    const uint8_t status = CheckTransfer(buffer, size);
    return status != HID_DEVICE_SUCCESS
               ? status
               : m_pConnection->GetInputReport(buffer, size, bytesReturned);
}

uint8_t CHIDDevice::SetOutputReport_Control(uint8_t* buffer, uint32_t size) {
    const uint8_t status = CheckTransfer(buffer, size);
    return status != HID_DEVICE_SUCCESS ? status : m_pConnection->SetOutputReport(buffer, size);
}

bool CHIDDevice::CanWakeRead() const {
    return m_pConnection && m_pConnection->CanWakeRead();
}

void CHIDDevice::WakeRead() {
    if (m_pConnection)
        m_pConnection->WakeRead();
}

uint8_t CHIDDevice::CheckTransfer(const uint8_t* buffer, uint32_t size) const {
    // Tested before the buffer, so a closed device reports not opened even when the buffer is bad
    // too.
    if (!m_pConnection)
        return HID_DEVICE_NOT_OPENED;
    if (!buffer || size == 0)
        return HID_DEVICE_INVALID_BUFFER_SIZE;
    return HID_DEVICE_SUCCESS;
}

std::string CHIDDevice::GetPortPath() const {
    return m_pConnection ? m_pConnection->PortPath() : std::string();
}

std::string CHIDDevice::GetSerialNumber() const {
    return m_pConnection ? m_pConnection->SerialNumber() : std::string();
}
