#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

class QObject;

// Arrival and removal of HID interfaces, from the device notifications that Windows sends to a
// message-only window of the calling thread; that thread's event loop delivers them, and the
// callback is posted through it, so that it may end the watch.
class CWindowsDeviceWatch {
public:
    // The path named is the interface's, as EnumerateDevices names it.
    explicit CWindowsDeviceWatch(
        std::function<void(bool bArrived, const std::string& strPath)> onChange);
    ~CWindowsDeviceWatch();
    CWindowsDeviceWatch(const CWindowsDeviceWatch&) = delete;
    CWindowsDeviceWatch& operator=(const CWindowsDeviceWatch&) = delete;

    // False when no notification could be asked for; the watch then never calls back.
    bool IsWatching() const { return m_hNotification != nullptr; }

private:
    static LRESULT CALLBACK OnWindowMessage(HWND hWindow, UINT nMessage, WPARAM wParam,
                                            LPARAM lParam);
    void OnDeviceChange(WPARAM nEvent, LPARAM lParam);

    std::function<void(bool, const std::string&)> m_onChange;
    std::unique_ptr<QObject> m_pContext; // posted callbacks die with it
    HWND m_hWindow = nullptr;
    HDEVNOTIFY m_hNotification = nullptr;
};
