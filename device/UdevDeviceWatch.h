#pragma once

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
struct udev;
struct udev_monitor;

// Arrival and removal of hidraw nodes, from a libudev monitor whose socket the calling
// thread's event loop watches; udev's "change" of a node counts as its arrival.
class CUdevDeviceWatch {
public:
    explicit CUdevDeviceWatch(std::function<void(bool bArrived)> onChange);
    // The same, naming the node (/dev/hidrawN) that came or went.
    explicit CUdevDeviceWatch(
        std::function<void(bool bArrived, const std::string& strNode)> onChange);
    ~CUdevDeviceWatch();
    CUdevDeviceWatch(const CUdevDeviceWatch&) = delete;
    CUdevDeviceWatch& operator=(const CUdevDeviceWatch&) = delete;

    // False when no monitor could be set up; the watch then never calls back.
    bool IsWatching() const { return m_pNotifier != nullptr; }

private:
    void OnMonitorReadable();

    std::function<void(bool, const std::string&)> m_onChange;
    udev* m_pUdev = nullptr;
    udev_monitor* m_pMonitor = nullptr;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};
