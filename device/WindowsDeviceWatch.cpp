/*
 * Turns Windows' device notifications into calls of a callback. The constructor makes a
 * message-only window, ties it to the object through the window's user data and asks for
 * notifications of the HID interface class; if a step fails, the later ones are skipped and the
 * notification handle stays null. The window procedure passes device changes to the object, which
 * queues the callback on the Qt event loop instead of calling it inside the message.
 */
#include "device/WindowsDeviceWatch.h"

#include <QMetaObject>
#include <QObject>
#include <dbt.h>
extern "C" {
#include <hidsdi.h>
}

#include "device/WindowsText.h"

namespace {
const wchar_t* const WINDOW_CLASS = L"TK318DeviceWatch";

// The class stays registered after a watch ends, so a later watch finds it there already; that
// counts as success.
bool RegisterWindowClass(WNDPROC pfnProcedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = pfnProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = WINDOW_CLASS;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
} // namespace

CWindowsDeviceWatch::CWindowsDeviceWatch(
    std::function<void(bool bArrived, const std::string& strPath)> onChange)
    : m_onChange(std::move(onChange)), m_pContext(std::make_unique<QObject>()) {
    if (!RegisterWindowClass(OnWindowMessage))
        return;
    m_hWindow = CreateWindowExW(0, WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!m_hWindow)
        return;
    // Set before notifications are asked for, so that the first one finds its object. Until then
    // the user data is null and OnWindowMessage passes nothing on.
    SetWindowLongPtrW(m_hWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    HidD_GetHidGuid(&filter.dbcc_classguid);
    m_hNotification = RegisterDeviceNotificationW(m_hWindow, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

// Must run on the thread that made the window, as DestroyWindow fails on another. The notification
// goes first because it names the window as its target.
CWindowsDeviceWatch::~CWindowsDeviceWatch() {
    if (m_hNotification)
        UnregisterDeviceNotification(m_hNotification);
    if (m_hWindow)
        DestroyWindow(m_hWindow);
}

LRESULT CALLBACK CWindowsDeviceWatch::OnWindowMessage(HWND hWindow, UINT nMessage, WPARAM wParam,
                                                      LPARAM lParam) {
    if (nMessage == WM_DEVICECHANGE) {
        if (auto* pWatch =
                reinterpret_cast<CWindowsDeviceWatch*>(GetWindowLongPtrW(hWindow, GWLP_USERDATA)))
            pWatch->OnDeviceChange(wParam, lParam);
        return TRUE;
    }
    return DefWindowProcW(hWindow, nMessage, wParam, lParam);
}

void CWindowsDeviceWatch::OnDeviceChange(WPARAM nEvent, LPARAM lParam) {
    if (nEvent != DBT_DEVICEARRIVAL && nEvent != DBT_DEVICEREMOVECOMPLETE)
        return;
    // The common header tells the type, which must be checked before the cast to the longer
    // interface struct.
    const auto* pHeader = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (!pHeader || pHeader->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE)
        return;
    const auto* pInterface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(pHeader);
    // The path is copied out because the message's data is valid only while the message is
    // handled. The lambda holds its own copy of the callback too, so the function outlives a watch
    // that it ends.
    std::string strPath = FoldPathCase(NarrowText(pInterface->dbcc_name));
    QMetaObject::invokeMethod(
        m_pContext.get(),
        [onChange = m_onChange, bArrived = nEvent == DBT_DEVICEARRIVAL,
         strPath = std::move(strPath)] { onChange(bArrived, strPath); },
        Qt::QueuedConnection);
}
