#include "ui/VorentaDlg.h"

#include <algorithm>
#include <system_error>

#include <QCoreApplication>

#include "device/HidStatus.h"
#include "device/ReaderIds.h"
#include "protocol/PermissionHint.h"

namespace {
// Right after a plug the node may still be root's until udev applies the rule: an arrival
// that meets "permission denied" tries again at this interval, this many times, before it
// reports the error.
constexpr int OPEN_RETRY_INTERVAL_MS = 100;
constexpr int OPEN_RETRIES_AFTER_ARRIVAL = 20;
} // namespace

void CVorentaDlg::RegisterHidNotification() {
    m_openRetryTimer.setSingleShot(true);
    m_openRetryTimer.setInterval(OPEN_RETRY_INTERVAL_MS);
    connect(&m_openRetryTimer, &QTimer::timeout, this, [this] {
        if (!m_bConnected)
            ConnectDevice();
    });
    m_backend.WatchDevices([this](bool bArrived) {
        OnDeviceChange(bArrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0);
    });
    m_hDevNotify = &m_backend;
}

void CVorentaDlg::ConnectDevice() {
    m_openRetryTimer.stop();
    if (m_backend.GetNumHidDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID) != 1) {
        m_nOpenRetriesLeft = 0;
        ShowMessage(tr("No device found."));
        return;
    }
    const uint8_t nStatus = m_hidDevice.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0);
    if (nStatus == HID_DEVICE_PERMISSION_DENIED && m_nOpenRetriesLeft > 0) {
        --m_nOpenRetriesLeft;
        m_openRetryTimer.start();
        return;
    }
    m_nOpenRetriesLeft = 0;
    if (nStatus != HID_DEVICE_SUCCESS) {
        ShowConnectError(nStatus);
        return;
    }
    // Opened as the one reader attached, so the first enumerated is the one opened.
    const std::vector<HidDeviceInfo> devices =
        m_backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
    m_strDevicePath = devices.empty() ? std::string() : devices.front().strPath;
    m_bConnected = true;
    EnableDeviceControls(true);
    m_bReading = true;
    m_bReaderEnded = false;
    try {
        m_hReaderThread = std::thread(&CVorentaDlg::ReaderThreadProc, this);
    } catch (const std::system_error&) {
        // Without a reader thread no answer could ever arrive: stay Disconnected.
        m_bReading = false;
        CloseDevice();
        ShowConnectError(HID_DEVICE_UNKNOWN_ERROR);
    }
}

void CVorentaDlg::ShowConnectError(uint8_t nStatus) {
    QString strHint;
    if (nStatus == HID_DEVICE_PERMISSION_DENIED) {
        const std::vector<HidDeviceInfo> devices =
            m_backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
        for (const CHintParagraph& paragraph :
             DescribePermissionDenied(devices.empty() ? std::string() : devices.front().strPath)) {
            const QString strText = QString::fromStdString(FillHintArguments(
                QCoreApplication::translate("PermissionHint", paragraph.pszSourceText)
                    .toStdString(),
                paragraph.astrArguments));
            strHint +=
                QStringLiteral("<p>%1%2</p>")
                    .arg(strText.toHtmlEscaped(), paragraph.astrWholeLines.empty() ? "." : ":");
            // Each on a line of its own that never wraps: a line may break at any hyphen or
            // slash, and a copied command must not hold invisible joiners.
            for (const std::string& strLine : paragraph.astrWholeLines)
                strHint += QStringLiteral("<p style=\"white-space:pre; margin-left:12px; "
                                          "font-family:monospace\">%1</p>")
                               .arg(QString::fromStdString(strLine).toHtmlEscaped());
        }
    }
    ShowMessage(tr("Error in connecting to device."), QMessageBox::NoIcon, strHint);
}

void CVorentaDlg::OnBnClickedConnect() {
    if (m_bConnected)
        return;
    m_nOpenRetriesLeft = 0;
    ConnectDevice();
}

bool CVorentaDlg::OnDeviceChange(unsigned nEventType, uintptr_t /*dwData*/) {
    switch (nEventType) {
    case DBT_DEVICEARRIVAL:
        if (!m_bConnected) {
            m_nOpenRetriesLeft = OPEN_RETRIES_AFTER_ARRIVAL;
            ConnectDevice();
        }
        break;
    case DBT_DEVICEREMOVECOMPLETE:
        // During a stop's wait for the reader thread, the stop under way finishes the job.
        if (m_nStopStage != StopStage::None)
            break;
        if (m_bConnected) {
            // Another reader that stays attached does not keep this connection.
            if (!IsConnectedReaderAttached())
                EndLostConnection();
        } else if (m_backend.GetNumHidDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID) == 0) {
            m_openRetryTimer.stop();
            m_nOpenRetriesLeft = 0;
        }
        break;
    default:
        break;
    }
    return true;
}

bool CVorentaDlg::IsConnectedReaderAttached() {
    const std::vector<HidDeviceInfo> devices =
        m_backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
    return std::any_of(devices.begin(), devices.end(), [this](const HidDeviceInfo& device) {
        return device.strPath == m_strDevicePath;
    });
}

void CVorentaDlg::OnConnectionGone() {
    // Told by an earlier connection's reader thread, or while a stop is ending this one.
    if (m_bConnected && m_nStopStage == StopStage::None)
        EndLostConnection();
}

void CVorentaDlg::EndLostConnection() {
    m_nStopStage = StopStage::Disconnecting;
    StopReaderThread();
    CloseDevice();
    // The dialog may have ended during the wait; a box would then outlive its window.
    if (m_nStopStage == StopStage::Ending)
        return;
    m_nStopStage = StopStage::None;
    ShowMessage(tr("Device disconnected."));
}

void CVorentaDlg::CloseDevice() {
    m_hidDevice.Close();
    EnableDeviceControls(false);
    m_bConnected = false;
}

void CVorentaDlg::StopReaderThread() {
    if (!m_hReaderThread.joinable())
        return;
    // The flag first, then the wake: the read the wake ends, pending or still to begin, returns
    // after the flag is down, so the test after it ends the loop. The wake is held until a read
    // takes it, so no moment of the loop can lose it.
    m_bReading = false;
    m_hidDevice.WakeRead();
    // The reader thread may be in a progress step or an open outcome box, both served by the
    // GUI thread: wait in an event loop, not in join(), until it says it has left its loop.
    ServeEventsUntil(m_bReaderEnded);
    // The dialog's end, come during a disconnection's wait, waited for the same word and
    // joined first.
    if (m_hReaderThread.joinable())
        m_hReaderThread.join();
}

void CVorentaDlg::EndDeviceConnection() {
    m_nStopStage = StopStage::Ending;
    m_openRetryTimer.stop();
    StopReaderThread();
    if (m_hDevNotify) {
        m_hDevNotify->WatchDevices({});
        m_hDevNotify = nullptr;
    }
}
