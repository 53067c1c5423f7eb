// The like-for-like floor: tk318-config's window written plainly in Qt, for the benchmark to
// measure tk318-config's start and memory against. A direct loop over the dialog template makes
// the same controls with the same captions, places, list entries and state as the window opens
// disconnected, so that it shows the same pixels, and radio buttons that exclude each other
// within their group; what does not show is left out: the builder's list style, tab order,
// focus policies, tooltips and accessible names, the device backend and its watch, and the
// icon.
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "res/TK318ConfigDialog.h"
#include "ui/DialogUnits.h"

namespace {
QWidget* CreatePlainControl(const CDialogControlTemplate& ctl, QWidget* pParent) {
    const QString strCaption = QString::fromUtf8(ctl.pszCaption);
    switch (ctl.nKind) {
    case DialogControlKind::GroupBox:
        return new QGroupBox(strCaption, pParent);
    case DialogControlKind::CheckBox:
        return new QCheckBox(strCaption, pParent);
    case DialogControlKind::RadioButton:
        return new QRadioButton(strCaption, pParent);
    case DialogControlKind::PushButton: {
        auto* pButton = new QPushButton(strCaption, pParent);
        pButton->setAutoDefault(false);
        return pButton;
    }
    case DialogControlKind::ProgressBar: {
        auto* pBar = new QProgressBar(pParent);
        pBar->setTextVisible(false);
        return pBar;
    }
    case DialogControlKind::StaticText: {
        auto* pLabel = new QLabel(strCaption, pParent);
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pLabel->setWordWrap(true);
        return pLabel;
    }
    case DialogControlKind::DropDownList:
        return new QComboBox(pParent);
    case DialogControlKind::Edit: {
        auto* pEdit = new QLineEdit(pParent);
        pEdit->setFrame(ctl.dwStyle & WS_BORDER);
        return pEdit;
    }
    }
    return nullptr;
}

// The entries of the block and page lists, and the state of the other controls as the window
// opens disconnected.
void SetOpeningState(const CDialogControlTemplate& ctl, QWidget* pControl) {
    switch (ctl.nId) {
    case IDC_ULTRALIGHT_START:
    case IDC_ULTRALIGHT_STOP:
    case IDC_MIFARE_START:
    case IDC_MIFARE_STOP: {
        auto* pList = static_cast<QComboBox*>(pControl);
        const int nCount =
            ctl.nId == IDC_ULTRALIGHT_START || ctl.nId == IDC_ULTRALIGHT_STOP ? 16 : 256;
        for (int n = 0; n < nCount; ++n)
            pList->addItem(QString::number(n), n);
        break;
    }
    case IDC_DIRECTION_FORWARD:
    case IDC_FORMAT_HEX:
    case IDC_KEY_A:
        static_cast<QRadioButton*>(pControl)->setChecked(true);
        break;
    case IDC_BAUD_RATE:
        static_cast<QLineEdit*>(pControl)->setText(QStringLiteral("2400"));
        break;
    default:
        break;
    }
    // Disconnected, only 连接 and 退出 of the controls with an id are enabled.
    if (ctl.nId != IDC_STATIC && ctl.nId != IDC_CONNECT && ctl.nId != IDC_EXIT)
        pControl->setEnabled(false);
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QDialog dlg;
    const CDialogTemplate& dlgTemplate = g_dlgTK318Config;
    const QSize sizeBase = DialogBaseUnits(dlg.fontMetrics());
    dlg.setWindowTitle(QString::fromUtf8(dlgTemplate.pszCaption));
    dlg.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dlg.setFixedSize(MapDialogRect(QRect(0, 0, dlgTemplate.cx, dlgTemplate.cy), sizeBase).size());
    QButtonGroup* pRadioGroup = nullptr;
    for (const CDialogControlTemplate& ctl : dlgTemplate.controls) {
        QWidget* pControl = CreatePlainControl(ctl, &dlg);
        // Each pair of radio buttons starts a group of its own.
        if (ctl.nKind == DialogControlKind::RadioButton) {
            if (ctl.dwStyle & WS_GROUP)
                pRadioGroup = new QButtonGroup(&dlg);
            pRadioGroup->addButton(static_cast<QRadioButton*>(pControl));
        }
        QRect rcControl = MapDialogRect(QRect(ctl.x, ctl.y, ctl.cx, ctl.cy), sizeBase);
        // A group box is a frame beneath the controls inside it; a list's template height
        // holds its dropped-down part.
        if (ctl.nKind == DialogControlKind::GroupBox)
            pControl->lower();
        if (ctl.nKind == DialogControlKind::DropDownList)
            rcControl.setHeight(pControl->sizeHint().height());
        pControl->setGeometry(rcControl);
        SetOpeningState(ctl, pControl);
    }
    dlg.exec();
    return 0;
}
