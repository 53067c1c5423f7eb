#include "device/UdevDeviceWatch.h"

#include <cstring>

#include <QSocketNotifier>
#include <libudev.h>

#include "device/UdevCallLock.h"
#include "device/UdevNode.h"

namespace {
// The udev daemon's events come after it has set the node's permissions, so an open on
// arrival does not race them; without a daemon the kernel's are all there is.
const char* MonitorSource() {
    return IsUdevDaemonRunning() ? "udev" : "kernel";
}
} // namespace

CUdevDeviceWatch::CUdevDeviceWatch(std::function<void(bool bArrived)> onChange)
    : CUdevDeviceWatch([onChange = std::move(onChange)](bool bArrived, const std::string&) {
          onChange(bArrived);
      }) {}

CUdevDeviceWatch::CUdevDeviceWatch(
    std::function<void(bool bArrived, const std::string& strNode)> onChange)
    : m_onChange(std::move(onChange)) {
    const std::lock_guard lock(UdevCallMutex());
    m_pUdev = udev_new();
    if (!m_pUdev)
        return;
    m_pMonitor = udev_monitor_new_from_netlink(m_pUdev, MonitorSource());
    if (!m_pMonitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(m_pMonitor) < 0)
        return;
    m_pNotifier =
        std::make_unique<QSocketNotifier>(udev_monitor_get_fd(m_pMonitor), QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated,
                     [this] { OnMonitorReadable(); });
}

CUdevDeviceWatch::~CUdevDeviceWatch() {
    m_pNotifier.reset();
    const std::lock_guard lock(UdevCallMutex());
    if (m_pMonitor)
        udev_monitor_unref(m_pMonitor);
    if (m_pUdev)
        udev_unref(m_pUdev);
}

void CUdevDeviceWatch::OnMonitorReadable() {
    bool bAdded = false;
    bool bRemoved = false;
    std::string strNode;
    {
        const std::lock_guard lock(UdevCallMutex());
        // One event per activation: the notifier fires again while more are queued.
        udev_device* pDevice = udev_monitor_receive_device(m_pMonitor);
        if (!pDevice)
            return;
        const char* action = udev_device_get_action(pDevice);
        // udev's "change" for a node present already (a coldplug or a rule reloaded and
        // triggered) may have changed who can open it: to a watch, it is the node coming again.
        bAdded = action && (std::strcmp(action, "add") == 0 || std::strcmp(action, "change") == 0);
        bRemoved = action && std::strcmp(action, "remove") == 0;
        const char* pszNode = udev_device_get_devnode(pDevice);
        strNode = pszNode ? pszNode : "";
        udev_device_unref(pDevice);
    }
    if (!bAdded && !bRemoved)
        return;
    // Handed over now, not posted: a watcher that takes its readers' outcomes in the same turn
    // of its loop hears of the node first. A copy, as the callback may end this watch; the
    // notifier that called may then go too, which Qt allows within its signal.
    const auto onChange = m_onChange;
    onChange(bAdded, strNode);
}
