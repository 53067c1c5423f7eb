#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <thread>

#include <QDialog>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include "device/HIDDevice.h"
#include "device/HidBackend.h"
#include "protocol/Reports.h"
#include "ui/GuiThreadCall.h"
#include "ui/HexEdit.h"
#include "ui/ProgressCtrl.h"

// Device-change event types, as the backend's watch reports them.
constexpr unsigned DBT_DEVICEARRIVAL = 0x8000;
constexpr unsigned DBT_DEVICEREMOVECOMPLETE = 0x8004;

// The configuration dialog: built from IDD_TK318CONFIG_DIALOG; owns the reader and the
// connection state. Its construction is split over files by concern: VorentaDlg.cpp (controls,
// initialisation, data exchange with the baud rate's buttons, message boxes, ending),
// VorentaDlg_SetSequence.cpp, VorentaDlg_Connection.cpp, VorentaDlg_ReaderThread.cpp.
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
    void keyPressEvent(QKeyEvent* pEvent) override;
    void done(int nResult) override;

    // False when a value was refused.
    bool DoDataExchange(bool bSaveAndValidate);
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
    void BindMessageMap();
    void EnableDlgItems(std::span<const int> anIDs, bool bEnable);
    void FillNumberList(int nID, int nCount);
    // Runs once, however the dialog ends, before its members go.
    void EndOfDialog();

    // From any thread: a box captioned "Tavrel" built on the GUI thread, modal to the dialog;
    // returns once it is dismissed. The informative text is given on the GUI thread only.
    void ShowMessage(const QString& strText, QMessageBox::Icon nIcon = QMessageBox::NoIcon,
                     const QString& strInformativeText = {});
    void ShowCommunicateFailed();
    // From any thread: the bar's position, 0 meaning empty.
    void SetProgressPos(int nPos);
    // From any thread: nFirst, nFirst + 5, ... nLast, each followed by its own 10 ms pause.
    void StepProgress(int nFirst, int nLast);
    void ShowConnectError(uint8_t nStatus);
    // Whether the reader this connection opened is still among those attached.
    bool IsConnectedReaderAttached();
    // On the GUI thread, when the reader thread's read found the device gone.
    void OnConnectionGone();
    // The connected reader has gone: the reader thread stopped, the device closed, and said so.
    void EndLostConnection();
    void CloseDevice();
    // The end-of-dialog step of the connection: the reader thread stopped, the watch released.
    void EndDeviceConnection();

    HidBackend& m_backend;

    CHexEdit m_editKey;
    uint32_t m_nBaudRate = 2400;
    CProgressCtrl m_progress;
    std::atomic<bool> m_bReading = false;
    // The backend whose watch calls OnDeviceChange: set by RegisterHidNotification, null
    // before that and once the dialog's end has released the watch.
    HidBackend* m_hDevNotify = nullptr;
    CHIDDevice m_hidDevice;
    bool m_bConnected = false;
    std::string m_strDevicePath; // the connected reader's node
    std::thread m_hReaderThread;
    QIcon m_hIcon;

    std::map<int, QWidget*> m_mapControls; // every control with an id
    bool m_bInitialized = false;           // OnInitDialog runs once, on the first show

    // The one stop under way, if any. A disconnection stops the reader thread and closes the
    // reader, then tells of it; the dialog's end stops it and releases the watch, and may come
    // during a disconnection's wait, which then tells nothing. Only a finished disconnection
    // goes back to None; the end is for good.
    enum class StopStage { None, Disconnecting, Ending };
    StopStage m_nStopStage = StopStage::None;
    bool m_bReaderEnded = false; // the reader thread's last word: it has left its loop

    CGuiThreadCall m_guiThreadCall;
    QTimer m_openRetryTimer; // an arrival's next try of a node not yet accessible
    int m_nOpenRetriesLeft = 0;
};
