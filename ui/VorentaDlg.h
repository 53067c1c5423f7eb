#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <thread>

#include <QDialog>
#include <QIcon>
#include <QProgressBar>

#include "device/HIDDevice.h"
#include "device/HidBackend.h"
#include "protocol/Reports.h"
#include "ui/HexEdit.h"

// Device-change event types, as the backend's watch reports them.
constexpr unsigned DBT_DEVICEARRIVAL = 0x8000;
constexpr unsigned DBT_DEVICEREMOVECOMPLETE = 0x8004;

// The configuration dialog: built from dialog template 102; owns the reader and the
// connection state. Its construction is split over files by concern: VorentaDlg.cpp (controls,
// initialisation, data exchange, ending), VorentaDlg_SetSequence.cpp, VorentaDlg_Connection.cpp,
// VorentaDlg_ReaderThread.cpp, VorentaDlg_BaudRate.cpp.
class CVorentaDlg : public QDialog {
    Q_OBJECT

public:
    explicit CVorentaDlg(HidBackend& backend = HidBackend::System(), QWidget* pParent = nullptr);
    ~CVorentaDlg() override;

    QWidget* GetDlgItem(int nID) const;
    // Runs the data exchange; false when a value was refused (the prompt has been shown).
    bool UpdateData(bool bSaveAndValidate = true);

    // Called on the reader thread for every input report read.
    void HandleInputReport(std::span<const uint8_t> report);
    void ShowSetOutcome(AckResult nResult);

    bool OnDeviceChange(unsigned nEventType, uintptr_t dwData);

protected:
    void showEvent(QShowEvent* pEvent) override;
    void accept() override;
    void done(int nResult) override;

    void DoDataExchange(bool bSaveAndValidate);
    bool OnInitDialog();
    void EnableCardNumberGroup(bool bEnable);
    void EnableDataGroup(bool bEnable);
    void EnableDeviceControls(bool bEnable);

    void OnBnClickedSet();
    void OnBnClickedConnect();
    void OnBnClickedGetBaud();
    void OnBnClickedSetBaud();
    void OnBnClickedExit();

    void RegisterHidNotification();
    void ConnectDevice();
    void StopReaderThread();
    static uint32_t ReaderThreadProc(CVorentaDlg* pDlg);

private:
    HidBackend& m_backend;

    CHexEdit m_editKey;
    uint32_t m_nBaudRate = 2400;
    QProgressBar m_progress;
    std::atomic<bool> m_bReading = false;
    HidBackend* m_hDevNotify = nullptr;  // the backend whose watch calls us, or none
    CHIDDevice m_hidDevice;
    bool m_bConnected = false;
    std::thread m_hReaderThread;
    QIcon m_hIcon;

    bool m_bInitialized = false;  // OnInitDialog runs once, on the first show
    bool m_bEnding = false;       // the end-of-dialog step has run
};
