#include "ui/VorentaDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "device/HidStatus.h"
#include "protocol/BaudRate.h"
#include "res/Resource.h"
#include "res/TK318ConfigDialog.h"
#include "ui/DialogBuilder.h"
#include "ui/UnsignedDecimal.h"

static constexpr int s_anCardNumberGroup[] = {IDC_READ_CARD_NUMBER, IDC_DIRECTION_FORWARD,
                                              IDC_DIRECTION_REVERSE, IDC_FORMAT_HEX,
                                              IDC_FORMAT_DECIMAL};
static constexpr int s_anDataGroup[] = {IDC_READ_DATA,
                                        IDC_ULTRALIGHT_START,
                                        IDC_ULTRALIGHT_STOP,
                                        IDC_ULTRALIGHT_START_LABEL,
                                        IDC_ULTRALIGHT_STOP_LABEL,
                                        IDC_MIFARE_START,
                                        IDC_MIFARE_STOP,
                                        IDC_MIFARE_START_LABEL,
                                        IDC_MIFARE_STOP_LABEL,
                                        IDC_KEY_A,
                                        IDC_KEY_B,
                                        IDC_KEY};
// The device controls beyond the two groups.
static constexpr int s_anOtherDeviceControls[] = {IDC_PROGRESS, IDC_GET_BAUD, IDC_SET_BAUD,
                                                  IDC_BAUD_RATE, IDC_SET};

// IDR_MAINFRAME: the application icon in the sizes the window system asks for.
static QIcon LoadApplicationIcon() {
    // The icons are compiled into a static library, whose resources are registered by hand.
    Q_INIT_RESOURCE(tk318_config);
    QIcon icon;
    for (int nSize : {16, 32, 48})
        icon.addFile(QStringLiteral(":/res/tk318-config-%1.png").arg(nSize), QSize(nSize, nSize));
    return icon;
}

CVorentaDlg::CVorentaDlg(HidBackend& backend, QWidget* pParent)
    : QDialog(pParent), m_backend(backend), m_hidDevice(backend), m_hIcon(LoadApplicationIcon()) {
    // IDC_KEY and IDC_PROGRESS are bound to m_editKey and m_progress once, here, as the controls
    // are made.
    m_mapControls =
        BuildDialog(*this, g_dlgTK318Config, {{IDC_KEY, &m_editKey}, {IDC_PROGRESS, &m_progress}});
    BindMessageMap();
}

CVorentaDlg::~CVorentaDlg() {
    EndOfDialog();
}

QWidget* CVorentaDlg::GetDlgItem(int nID) const {
    const auto it = m_mapControls.find(nID);
    return it != m_mapControls.end() ? it->second : nullptr;
}

void CVorentaDlg::BindMessageMap() {
    // Arrivals and removals reach OnDeviceChange through the backend's watch
    // (RegisterHidNotification), not through this map.
    struct ClickEntry {
        int nID;
        void (CVorentaDlg::*pfnOnClicked)();
    };
    static constexpr ClickEntry aMessageMap[] = {
        {IDC_SET, &CVorentaDlg::OnBnClickedSet},
        {IDC_CONNECT, &CVorentaDlg::OnBnClickedConnect},
        {IDC_GET_BAUD, &CVorentaDlg::OnBnClickedGetBaud},
        {IDC_SET_BAUD, &CVorentaDlg::OnBnClickedSetBaud},
        {IDC_EXIT, &CVorentaDlg::OnBnClickedExit},
    };
    for (const ClickEntry& entry : aMessageMap)
        connect(static_cast<QAbstractButton*>(GetDlgItem(entry.nID)), &QAbstractButton::clicked,
                this, entry.pfnOnClicked);
}

void CVorentaDlg::showEvent(QShowEvent* pEvent) {
    QDialog::showEvent(pEvent);
    if (!m_bInitialized) {
        m_bInitialized = true;
        OnInitDialog();
    }
}

bool CVorentaDlg::OnInitDialog() {
    UpdateData(false);

    RegisterHidNotification();

    // One icon serves as the big and the small one.
    setWindowIcon(m_hIcon);

    for (int nID : {IDC_DIRECTION_FORWARD, IDC_FORMAT_HEX, IDC_KEY_A})
        static_cast<QAbstractButton*>(GetDlgItem(nID))->setChecked(true);

    FillNumberList(IDC_ULTRALIGHT_START, 16);
    FillNumberList(IDC_ULTRALIGHT_STOP, 16);
    FillNumberList(IDC_MIFARE_START, 256);
    FillNumberList(IDC_MIFARE_STOP, 256);

    m_editKey.setMaxLength(12);

    EnableDeviceControls(false);
    m_bConnected = false;

    UpdateData(false);
    return true;
}

void CVorentaDlg::FillNumberList(int nID, int nCount) {
    auto* pList = static_cast<QComboBox*>(GetDlgItem(nID));
    for (int n = 0; n < nCount; ++n)
        pList->addItem(QString::number(n), n);
    pList->setCurrentIndex(0);
}

void CVorentaDlg::EnableDlgItems(std::span<const int> anIDs, bool bEnable) {
    for (int nID : anIDs)
        GetDlgItem(nID)->setEnabled(bEnable);
}

void CVorentaDlg::EnableCardNumberGroup(bool bEnable) {
    EnableDlgItems(s_anCardNumberGroup, bEnable);
}

void CVorentaDlg::EnableDataGroup(bool bEnable) {
    EnableDlgItems(s_anDataGroup, bEnable);
}

void CVorentaDlg::EnableDeviceControls(bool bEnable) {
    EnableCardNumberGroup(bEnable);
    EnableDataGroup(bEnable);
    EnableDlgItems(s_anOtherDeviceControls, bEnable);
}

bool CVorentaDlg::UpdateData(bool bSaveAndValidate) {
    return DoDataExchange(bSaveAndValidate);
}

bool CVorentaDlg::DoDataExchange(bool bSaveAndValidate) {
    auto* pBaudRate = static_cast<QLineEdit*>(GetDlgItem(IDC_BAUD_RATE));
    if (!bSaveAndValidate) {
        pBaudRate->setText(QString::number(m_nBaudRate));
        return true;
    }
    const std::optional<uint32_t> nBaudRate = ScanUnsignedDecimal(pBaudRate->text().toStdString());
    if (!nBaudRate) {
        // The platform's own prompt: captioned with the application's name, with a warning.
        QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(),
                        tr("Please enter a positive integer."), QMessageBox::Ok, this);
        box.exec();
        pBaudRate->setFocus(Qt::OtherFocusReason);
        pBaudRate->selectAll();
        return false;
    }
    m_nBaudRate = *nBaudRate;
    return true;
}

void CVorentaDlg::OnBnClickedGetBaud() {
    const CBaudRateReading reading = ReadBaudRate(m_hidDevice);
    if (!reading.nBaudRate) {
        ShowCommunicateFailed();
        return;
    }
    m_nBaudRate = *reading.nBaudRate;
    UpdateData(false);
}

void CVorentaDlg::OnBnClickedSetBaud() {
    // Text that is no number has been refused with the prompt: nothing goes to the reader.
    if (!UpdateData(true))
        return;
    if (WriteBaudRate(m_hidDevice, m_nBaudRate) != HID_DEVICE_SUCCESS)
        ShowCommunicateFailed();
}

void CVorentaDlg::ShowMessage(const QString& strText, QMessageBox::Icon nIcon,
                              const QString& strInformativeText) {
    // The box is built on the GUI thread, is modal to the dialog, and the caller waits until it
    // is dismissed: the texts are read there while the caller waits. The box keeps copies of its
    // own: a string shared with the reader thread would be freed by whichever thread let go of
    // it last, through counts that Qt's uninstrumented code hides from ThreadSanitizer.
    m_guiThreadCall.CallUntilDone([&](const CGuiThreadCall::Completion& done) {
        const auto ownCopy = [](const QString& str) {
            return QString(str.constData(), str.size());
        };
        auto* pBox = new QMessageBox(nIcon, tr("Tavrel"), ownCopy(strText), QMessageBox::Ok, this);
        pBox->setInformativeText(ownCopy(strInformativeText));
        pBox->setAttribute(Qt::WA_DeleteOnClose);
        connect(pBox, &QMessageBox::finished, pBox, done);
        pBox->open();
    });
}

void CVorentaDlg::ShowCommunicateFailed() {
    ShowMessage(tr("Device communicate failed!"), QMessageBox::Critical);
}

void CVorentaDlg::keyPressEvent(QKeyEvent* pEvent) {
    const bool bEnter =
        (pEvent->key() == Qt::Key_Return && pEvent->modifiers() == Qt::NoModifier) ||
        (pEvent->key() == Qt::Key_Enter && (pEvent->modifiers() & ~Qt::KeypadModifier) == 0);
    if (!bEnter) {
        QDialog::keyPressEvent(pEvent);
        return;
    }
    // Enter presses the push button that has the focus. The dialog has no default button, so
    // anywhere else it does nothing: it neither sends the settings nor ends the program.
    if (auto* pButton = qobject_cast<QPushButton*>(focusWidget()))
        pButton->click();
}

void CVorentaDlg::OnBnClickedExit() {
    reject();
}

void CVorentaDlg::done(int nResult) {
    EndOfDialog();
    QDialog::done(nResult);
}

void CVorentaDlg::EndOfDialog() {
    if (m_nStopStage != StopStage::Ending)
        EndDeviceConnection();
}
