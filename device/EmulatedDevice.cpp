#include "device/EmulatedDevice.h"

#include <algorithm>

#include "device/HidStatus.h"

CEmulatedDevice::CEmulatedDevice(uint16_t vid, uint16_t pid, HidDeviceInfo info, bool bIsReader)
    : m_nVid(vid), m_nPid(pid), m_info(std::move(info)), m_bIsReader(bIsReader),
      m_readTimeout(HID_INTERRUPT_READ_TIMEOUT_MS) {}

void CEmulatedDevice::SetAnswer(ReaderAnswer answer, std::vector<uint8_t> customReport) {
    std::lock_guard lock(m_mutex);
    m_behaviour.SetAnswer(answer, std::move(customReport));
}

void CEmulatedDevice::SetBaudRateAnswer(std::optional<std::vector<uint8_t>> answer) {
    std::lock_guard lock(m_mutex);
    m_behaviour.SetBaudRateAnswer(std::move(answer));
}

void CEmulatedDevice::SetFailWrites(bool bFail) {
    std::lock_guard lock(m_mutex);
    m_bFailWrites = bFail;
}

void CEmulatedDevice::SetFailReads(bool bFail) {
    std::lock_guard lock(m_mutex);
    m_bFailReads = bFail;
    m_reportArrived.notify_all();
}

void CEmulatedDevice::SetFailControlTransfers(bool bFail) {
    std::lock_guard lock(m_mutex);
    m_bFailControl = bFail;
}

void CEmulatedDevice::SetReadTimeout(std::chrono::milliseconds timeout) {
    std::lock_guard lock(m_mutex);
    m_readTimeout = timeout;
}

void CEmulatedDevice::SetReadsWakeable(bool bWakeable) {
    std::lock_guard lock(m_mutex);
    m_bReadsWakeable = bWakeable;
}

bool CEmulatedDevice::AreReadsWakeable() const {
    std::lock_guard lock(m_mutex);
    return m_bReadsWakeable;
}

void CEmulatedDevice::QueueInputReport(std::vector<uint8_t> report) {
    std::lock_guard lock(m_mutex);
    DeliverInputReport(report);
}

void CEmulatedDevice::DeliverInputReport(const std::vector<uint8_t>& report) {
    for (auto& [connection, state] : m_connections)
        state.inputQueue.push_back(report);
    m_reportArrived.notify_all();
}

std::vector<CEmulatedDevice::WrittenReport> CEmulatedDevice::WrittenReports() const {
    std::lock_guard lock(m_mutex);
    return m_written;
}

size_t CEmulatedDevice::PendingInputReports() const {
    std::lock_guard lock(m_mutex);
    size_t nPending = 0;
    for (const auto& [connection, state] : m_connections)
        nPending += state.inputQueue.size();
    return nPending;
}

uint64_t CEmulatedDevice::ReadCount() const {
    std::lock_guard lock(m_mutex);
    return m_nReads;
}

uint32_t CEmulatedDevice::BaudRate() const {
    std::lock_guard lock(m_mutex);
    return m_behaviour.BaudRate();
}

bool CEmulatedDevice::IsAttached() const {
    std::lock_guard lock(m_mutex);
    return m_bAttached;
}

void CEmulatedDevice::Detach() {
    std::lock_guard lock(m_mutex);
    m_bAttached = false;
    m_reportArrived.notify_all();
}

CEmulatedDevice::ConnectionId CEmulatedDevice::Connect() {
    std::lock_guard lock(m_mutex);
    const ConnectionId connection = m_nNextConnection++;
    m_connections[connection];
    return connection;
}

void CEmulatedDevice::Disconnect(ConnectionId connection) {
    std::lock_guard lock(m_mutex);
    m_connections.erase(connection);
}

uint8_t CEmulatedDevice::CheckTransfer(uint32_t size, bool bFail) const {
    if (!m_bAttached)
        return HID_DEVICE_GONE;
    if (size < CReaderBehaviour::REPORT_LENGTH)
        return HID_DEVICE_INVALID_BUFFER_SIZE;
    return bFail ? HID_DEVICE_TRANSFER_FAILED : HID_DEVICE_SUCCESS;
}

uint8_t CEmulatedDevice::Read(ConnectionId connection, uint8_t* buffer, uint32_t size,
                              uint32_t* bytesRead, std::optional<std::chrono::milliseconds> wait) {
    std::unique_lock lock(m_mutex);
    ++m_nReads;
    CConnectionState& state = m_connections.at(connection);
    std::deque<std::vector<uint8_t>>& queue = state.inputQueue;
    const auto ready = [&] {
        return !m_bAttached || m_bFailReads || !queue.empty() || state.bWakePending;
    };
    if (wait == HID_WAIT_FOREVER)
        m_reportArrived.wait(lock, ready);
    else if (!m_reportArrived.wait_for(lock, wait.value_or(m_readTimeout), ready))
        return HID_DEVICE_TRANSFER_TIMEOUT;
    if (const uint8_t status = CheckTransfer(size, m_bFailReads); status != HID_DEVICE_SUCCESS)
        return status;
    if (queue.empty()) {
        state.bWakePending = false;
        return HID_DEVICE_TRANSFER_TIMEOUT;
    }
    const std::vector<uint8_t> report = std::move(queue.front());
    queue.pop_front();
    const auto count = static_cast<uint32_t>(std::min<size_t>(report.size(), size));
    std::copy_n(report.begin(), count, buffer);
    if (bytesRead)
        *bytesRead = count;
    return HID_DEVICE_SUCCESS;
}

void CEmulatedDevice::WakeRead(ConnectionId connection) {
    std::lock_guard lock(m_mutex);
    if (!m_bReadsWakeable)
        return;
    m_connections.at(connection).bWakePending = true;
    m_reportArrived.notify_all();
}

uint8_t CEmulatedDevice::Write(const uint8_t* report, uint32_t size) {
    std::lock_guard lock(m_mutex);
    if (const uint8_t status = CheckTransfer(size, m_bFailWrites); status != HID_DEVICE_SUCCESS)
        return status;
    m_written.push_back({Channel::Interrupt, std::vector<uint8_t>(report, report + size)});
    if (!m_bIsReader)
        return HID_DEVICE_SUCCESS;
    if (const auto answer = m_behaviour.OnOutputReport({report, size}))
        DeliverInputReport(*answer);
    return HID_DEVICE_SUCCESS;
}

uint8_t CEmulatedDevice::GetInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) {
    std::lock_guard lock(m_mutex);
    if (const uint8_t status = CheckTransfer(size, m_bFailControl); status != HID_DEVICE_SUCCESS)
        return status;
    const auto report = m_bIsReader ? m_behaviour.OnGetInputReport(buffer[0]) : std::nullopt;
    if (!report)
        return HID_DEVICE_TRANSFER_FAILED;
    if (report->empty())
        return HID_DEVICE_TRANSFER_TIMEOUT;
    const auto count = static_cast<uint32_t>(std::min<size_t>(report->size(), size));
    std::copy_n(report->begin(), count, buffer);
    if (bytesRead)
        *bytesRead = count;
    return HID_DEVICE_SUCCESS;
}

uint8_t CEmulatedDevice::SetOutputReport(const uint8_t* report, uint32_t size) {
    std::lock_guard lock(m_mutex);
    if (const uint8_t status = CheckTransfer(size, m_bFailControl); status != HID_DEVICE_SUCCESS)
        return status;
    m_written.push_back({Channel::Control, std::vector<uint8_t>(report, report + size)});
    if (!m_bIsReader || !m_behaviour.OnSetOutputReport({report, size}))
        return HID_DEVICE_TRANSFER_FAILED;
    return HID_DEVICE_SUCCESS;
}
