#include "device/EmulatedHidBackend.h"

#include <algorithm>
#include <stdexcept>

#include <QCoreApplication>
#include <QEvent>

#include "device/HidStatus.h"
#include "device/ReaderIds.h"

namespace {
std::string PathOf(EmulatedHidBackend::DeviceId id) {
    return "emulated:" + std::to_string(id);
}

// A connection to an emulated device; it keeps the device alive after a detach, as an open
// file keeps a removed node, and every transfer then fails.
class CEmulatedConnection : public HidConnection {
public:
    explicit CEmulatedConnection(std::shared_ptr<CEmulatedDevice> pDevice)
        : m_pDevice(std::move(pDevice)), m_nConnection(m_pDevice->Connect()) {}
    ~CEmulatedConnection() override { m_pDevice->Disconnect(m_nConnection); }
    CEmulatedConnection(const CEmulatedConnection&) = delete;
    CEmulatedConnection& operator=(const CEmulatedConnection&) = delete;

    uint16_t InputReportLength() override { return CReaderBehaviour::REPORT_LENGTH; }
    uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) override {
        return m_pDevice->Read(m_nConnection, buffer, size, bytesRead);
    }
    uint8_t ReadInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead,
                            std::chrono::milliseconds wait) override {
        return m_pDevice->Read(m_nConnection, buffer, size, bytesRead, wait);
    }
    uint8_t WriteOutputReport(const uint8_t* report, uint32_t size) override {
        return m_pDevice->Write(report, size);
    }
    uint8_t GetInputReport(uint8_t* buffer, uint32_t size) override {
        return m_pDevice->GetInputReport(buffer, size);
    }
    uint8_t GetInputReport(uint8_t* buffer, uint32_t size, uint32_t* bytesRead) override {
        return m_pDevice->GetInputReport(buffer, size, bytesRead);
    }
    uint8_t SetOutputReport(const uint8_t* report, uint32_t size) override {
        return m_pDevice->SetOutputReport(report, size);
    }
    bool CanWakeRead() const override { return m_pDevice->AreReadsWakeable(); }
    void WakeRead() override { m_pDevice->WakeRead(m_nConnection); }
    std::string PortPath() const override { return m_pDevice->Info().strPortPath; }
    std::string SerialNumber() const override { return m_pDevice->Info().strSerialNumber; }

private:
    const std::shared_ptr<CEmulatedDevice> m_pDevice;
    const CEmulatedDevice::ConnectionId m_nConnection;
};

// Lives on the watching thread; every plug or unplug posts it an event, upon which the backend
// delivers the changes it queued under its lock. The changes pass through that lock, which the
// thread sanitizer sees, and not through Qt's event queue, whose futex locks it cannot see.
class CWatchContext : public QObject {
public:
    explicit CWatchContext(std::function<void()> onPosted) : m_onPosted(std::move(onPosted)) {}

protected:
    void customEvent(QEvent*) override { m_onPosted(); }

private:
    const std::function<void()> m_onPosted;
};
} // namespace

EmulatedHidBackend::EmulatedHidBackend() = default;
EmulatedHidBackend::~EmulatedHidBackend() = default;

EmulatedHidBackend::DeviceId EmulatedHidBackend::AttachReader() {
    return Attach(TK318_VENDOR_ID, TK318_PRODUCT_ID,
                  {"", "Emulated", "TK318 emulated reader", "", ""}, true, "EMU");
}

EmulatedHidBackend::DeviceId EmulatedHidBackend::AttachReader(std::string strManufacturer,
                                                              std::string strProduct,
                                                              std::string strSerialNumber) {
    return Attach(
        TK318_VENDOR_ID, TK318_PRODUCT_ID,
        {"", std::move(strManufacturer), std::move(strProduct), std::move(strSerialNumber), ""},
        true, "");
}

EmulatedHidBackend::DeviceId EmulatedHidBackend::AttachReader(std::string strSerialNumber,
                                                              ReaderAnswer nAnswer) {
    return Attach(TK318_VENDOR_ID, TK318_PRODUCT_ID,
                  {"", "Emulated", "TK318 emulated reader", std::move(strSerialNumber), ""}, true,
                  "", nAnswer);
}

EmulatedHidBackend::DeviceId EmulatedHidBackend::AttachReaderOnPort(std::string strPortPath,
                                                                    std::string strSerialNumber) {
    return Attach(TK318_VENDOR_ID, TK318_PRODUCT_ID,
                  {"", "Emulated", "TK318 emulated reader", std::move(strSerialNumber), ""}, true,
                  "", ReaderAnswer::Acknowledge, std::move(strPortPath));
}

EmulatedHidBackend::DeviceId EmulatedHidBackend::AttachUnsettledReader(std::string strSerialNumber,
                                                                       ReaderAnswer nAnswer) {
    return Attach(TK318_VENDOR_ID, TK318_PRODUCT_ID,
                  {"", "Emulated", "TK318 emulated reader", std::move(strSerialNumber), ""}, true,
                  "", nAnswer, std::nullopt, false);
}

void EmulatedHidBackend::SettleDevice(DeviceId id) {
    std::string strPath;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_devices.find(id);
        if (it == m_devices.end())
            return;
        strPath = it->second->Info().strPath;
        m_unsettled.erase(strPath);
    }
    NotifyChange(true, strPath);
}

EmulatedHidBackend::DeviceId EmulatedHidBackend::AttachDevice(uint16_t vid, uint16_t pid,
                                                              const std::string& strProduct) {
    return Attach(vid, pid, {"", "Emulated", strProduct, "", ""}, false, "");
}

EmulatedHidBackend::DeviceId
EmulatedHidBackend::Attach(uint16_t vid, uint16_t pid, HidDeviceInfo info, bool bIsReader,
                           const std::string& strSerialPrefix, ReaderAnswer nAnswer,
                           std::optional<std::string> strPortPath, bool bSettled) {
    DeviceId id;
    std::string strPath;
    {
        std::lock_guard lock(m_mutex);
        id = m_nNextId++;
        info.strPath = PathOf(id);
        strPath = info.strPath;
        if (!strSerialPrefix.empty())
            info.strSerialNumber = strSerialPrefix + std::to_string(id);
        info.strPortPath = strPortPath ? *strPortPath : "emulated-port-" + std::to_string(id);
        m_devices[id] = std::make_shared<CEmulatedDevice>(vid, pid, std::move(info), bIsReader);
        if (bIsReader)
            m_devices[id]->SetAnswer(nAnswer);
        if (!bSettled)
            m_unsettled.insert(strPath);
    }
    if (bSettled)
        NotifyChange(true, strPath);
    return id;
}

void EmulatedHidBackend::Detach(DeviceId id) {
    std::string strPath;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_devices.find(id);
        if (it == m_devices.end())
            return;
        strPath = it->second->Info().strPath;
        m_unsettled.erase(strPath);
        m_failingOpens.erase(strPath);
        it->second->Detach();
        m_detached[id] = it->second;
        m_devices.erase(it);
    }
    NotifyChange(false, strPath);
}

CEmulatedDevice& EmulatedHidBackend::Device(DeviceId id) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_devices.find(id); it != m_devices.end())
        return *it->second;
    if (const auto it = m_detached.find(id); it != m_detached.end())
        return *it->second;
    throw std::out_of_range("no emulated device " + std::to_string(id));
}

void EmulatedHidBackend::FailNextOpen(uint8_t status) {
    std::lock_guard lock(m_mutex);
    m_nFailNextOpen = status;
}

void EmulatedHidBackend::SetDeviceManagerBusy(bool bBusy) {
    std::lock_guard lock(m_mutex);
    m_bDeviceManagerBusy = bBusy;
}

void EmulatedHidBackend::FailOpens(DeviceId id, uint8_t status) {
    const std::string strPath = PathOf(id);
    std::lock_guard lock(m_mutex);
    if (status == HID_DEVICE_SUCCESS)
        m_failingOpens.erase(strPath);
    else
        m_failingOpens[strPath] = status;
}

uint32_t EmulatedHidBackend::OpenCount() const {
    std::lock_guard lock(m_mutex);
    return m_nOpenCount;
}

uint32_t EmulatedHidBackend::EnumerationCount() const {
    std::lock_guard lock(m_mutex);
    return m_nEnumerationCount;
}

std::vector<std::shared_ptr<CEmulatedDevice>> EmulatedHidBackend::AttachedMatching(uint16_t vid,
                                                                                   uint16_t pid) {
    std::vector<std::shared_ptr<CEmulatedDevice>> matching;
    for (const auto& [id, pDevice] : m_devices)
        if (pDevice->VendorId() == vid && pDevice->ProductId() == pid)
            matching.push_back(pDevice);
    return matching;
}

uint32_t EmulatedHidBackend::GetNumHidDevices(uint16_t vid, uint16_t pid) {
    std::lock_guard lock(m_mutex);
    return static_cast<uint32_t>(AttachedMatching(vid, pid).size());
}

std::vector<HidDeviceInfo> EmulatedHidBackend::EnumerateDevices(uint16_t vid, uint16_t pid) {
    std::lock_guard lock(m_mutex);
    ++m_nEnumerationCount;
    std::vector<HidDeviceInfo> infos;
    for (const auto& pDevice : AttachedMatching(vid, pid))
        infos.push_back(pDevice->Info());
    return infos;
}

uint8_t EmulatedHidBackend::OpenDevice(uint32_t index, uint16_t vid, uint16_t pid,
                                       std::unique_ptr<HidConnection>& connection) {
    std::lock_guard lock(m_mutex);
    const auto matching = AttachedMatching(vid, pid);
    return OpenFound(index < matching.size() ? matching[index] : nullptr, connection);
}

uint8_t EmulatedHidBackend::OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                                           std::unique_ptr<HidConnection>& connection) {
    std::lock_guard lock(m_mutex);
    std::shared_ptr<CEmulatedDevice> pFound;
    for (const auto& pDevice : AttachedMatching(vid, pid))
        if (pDevice->Info().strPath == strPath)
            pFound = pDevice;
    return OpenFound(pFound, connection);
}

uint8_t EmulatedHidBackend::OpenFound(const std::shared_ptr<CEmulatedDevice>& pDevice,
                                      std::unique_ptr<HidConnection>& connection) {
    connection.reset();
    if (m_nFailNextOpen) {
        const uint8_t status = *m_nFailNextOpen;
        m_nFailNextOpen.reset();
        return status;
    }
    if (!pDevice)
        return HID_DEVICE_NOT_FOUND;
    if (const auto it = m_failingOpens.find(pDevice->Info().strPath); it != m_failingOpens.end())
        return it->second;
    connection = std::make_unique<CEmulatedConnection>(pDevice);
    ++m_nOpenCount;
    return HID_DEVICE_SUCCESS;
}

void EmulatedHidBackend::WatchDevices(std::function<void(bool bArrived)> onChange) {
    if (!onChange) {
        EmulatedHidBackend::WatchDeviceNodes({});
        return;
    }
    EmulatedHidBackend::WatchDeviceNodes(
        [onChange = std::move(onChange)](bool bArrived, const std::string&) {
            onChange(bArrived);
        });
}

void EmulatedHidBackend::WatchDeviceNodes(
    std::function<void(bool bArrived, const std::string& strPath)> onChange) {
    std::lock_guard lock(m_mutex);
    m_pWatchContext.reset();
    m_pendingChanges.clear();
    m_onChange = std::move(onChange);
    if (m_onChange)
        m_pWatchContext = std::make_unique<CWatchContext>([this] { DeliverChanges(); });
}

std::optional<HidDeviceInfo> EmulatedHidBackend::DescribeDevicePath(const std::string& strPath,
                                                                    uint16_t vid, uint16_t pid) {
    std::lock_guard lock(m_mutex);
    for (const auto& pDevice : AttachedMatching(vid, pid))
        if (pDevice->Info().strPath == strPath)
            return pDevice->Info();
    return std::nullopt;
}

bool EmulatedHidBackend::IsDeviceNodeSettled(const std::string& strPath) {
    std::lock_guard lock(m_mutex);
    return !m_unsettled.count(strPath);
}

bool EmulatedHidBackend::MayOpenDeviceNode(const std::string& strPath) {
    std::lock_guard lock(m_mutex);
    const bool bAttached =
        std::any_of(m_devices.begin(), m_devices.end(), [&strPath](const auto& device) {
            return device.second->Info().strPath == strPath;
        });
    const auto failing = m_failingOpens.find(strPath);
    return bAttached &&
           (failing == m_failingOpens.end() || failing->second != HID_DEVICE_PERMISSION_DENIED);
}

bool EmulatedHidBackend::IsDeviceManagerBusy() {
    std::lock_guard lock(m_mutex);
    return m_bDeviceManagerBusy;
}

void EmulatedHidBackend::NotifyChange(bool bArrived, const std::string& strPath) {
    std::lock_guard lock(m_mutex);
    if (!m_pWatchContext)
        return;
    // Queued, like a real plug: the watcher hears of it from its own event loop.
    m_pendingChanges.emplace_back(bArrived, strPath);
    QCoreApplication::postEvent(m_pWatchContext.get(), new QEvent(QEvent::User));
}

void EmulatedHidBackend::DeliverChanges() {
    std::deque<std::pair<bool, std::string>> changes;
    std::function<void(bool, const std::string&)> onChange;
    {
        std::lock_guard lock(m_mutex);
        changes.swap(m_pendingChanges);
        onChange = m_onChange;
    }
    // Unlocked: the callback may attach, detach or end the watch.
    for (const auto& [bArrived, strPath] : changes)
        onChange(bArrived, strPath);
}
