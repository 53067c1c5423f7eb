#pragma once

#include <chrono>
#include <memory>

#include <QAbstractButton>
#include <QProgressBar>
#include <QTest>

#include "device/EmulatedHidBackend.h"
#include "res/Resource.h"
#include "ui/VorentaDlg.h"

// The dialog on an emulated backend, with a reader that can be plugged in and connected. The
// emulator's reads, where a read is given no wait of its own, time out quickly.
class CReaderDialogFixture {
public:
    static constexpr auto READ_TIMEOUT = std::chrono::milliseconds(20);

    CReaderDialogFixture() : m_pDlg(std::make_unique<CVorentaDlg>(m_backend)) {}

    // Shows the dialog, which registers its device watch as it initialises.
    bool Show() {
        m_pDlg->show();
        return QTest::qWaitForWindowExposed(m_pDlg.get());
    }

    EmulatedHidBackend::DeviceId AttachReader() {
        const EmulatedHidBackend::DeviceId nId = m_backend.AttachReader();
        m_backend.Device(nId).SetReadTimeout(READ_TIMEOUT);
        return nId;
    }

    // A reader attached before the dialog shows, connected with "连接".
    bool ShowConnected() {
        m_nReader = AttachReader();
        if (!Show())
            return false;
        Click(IDC_CONNECT);
        return IsConnected();
    }

    // A button pressed as a user can: a push button clicked in its middle, a check box or radio
    // button on its mark; a zero-size button, which no user can reach, by the dialog's code.
    void Click(int nID) {
        auto* pButton = static_cast<QAbstractButton*>(m_pDlg->GetDlgItem(nID));
        if (pButton->size().isEmpty())
            pButton->click();
        else if (pButton->isCheckable())
            QTest::mouseClick(pButton, Qt::LeftButton, {}, QPoint(5, pButton->height() / 2));
        else
            QTest::mouseClick(pButton, Qt::LeftButton);
    }

    bool IsConnected() const { return m_pDlg->GetDlgItem(IDC_SET)->isEnabled(); }
    // Shown empty: at or below the lower end of its range.
    bool IsBarEmpty() const { return Progress().value() <= Progress().minimum(); }
    QProgressBar& Progress() const {
        return *static_cast<QProgressBar*>(m_pDlg->GetDlgItem(IDC_PROGRESS));
    }
    CEmulatedDevice& Reader() { return m_backend.Device(m_nReader); }

    // Long enough for a running reader thread to make a few reads.
    static void WaitSomeReads() { QTest::qWait(3 * static_cast<int>(READ_TIMEOUT.count())); }

    EmulatedHidBackend m_backend;
    std::unique_ptr<CVorentaDlg> m_pDlg;
    EmulatedHidBackend::DeviceId m_nReader = -1;
};
