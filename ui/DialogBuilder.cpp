#include "ui/DialogBuilder.h"

#include <algorithm>
#include <vector>

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "ui/DropDownList.h"
#include "ui/WholeAreaButton.h"

// A text of the template in the user's language: the template marks its texts in the context of
// the dialog's class, as the dialog's own tr() does.
static QString TranslateText(const QWidget& control, const char* pszText) {
    return pszText
               ? QCoreApplication::translate(control.window()->metaObject()->className(), pszText)
               : QString();
}

// An access key's "&" is no part of a name that is spoken.
static QString WithoutAccessKey(QString strText) {
    return strText.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
}

static QWidget* CreateControl(DialogControlKind nKind, QWidget* pParent) {
    switch (nKind) {
    case DialogControlKind::GroupBox:
        return new QGroupBox(pParent);
    case DialogControlKind::CheckBox:
        return new CWholeAreaButton<QCheckBox>(pParent);
    case DialogControlKind::RadioButton:
        return new CWholeAreaButton<QRadioButton>(pParent);
    case DialogControlKind::PushButton:
        return new QPushButton(pParent);
    case DialogControlKind::ProgressBar:
        return new QProgressBar(pParent);
    case DialogControlKind::StaticText:
        return new QLabel(pParent);
    case DialogControlKind::DropDownList:
        return new CDropDownList(pParent);
    case DialogControlKind::Edit:
        return new QLineEdit(pParent);
    }
    return nullptr;
}

static void SetCaption(QWidget* pControl, const QString& strCaption) {
    if (auto* pButton = qobject_cast<QAbstractButton*>(pControl))
        pButton->setText(strCaption);
    else if (auto* pGroupBox = qobject_cast<QGroupBox*>(pControl))
        pGroupBox->setTitle(strCaption);
    else if (auto* pLabel = qobject_cast<QLabel*>(pControl))
        pLabel->setText(strCaption);
}

static Qt::FocusPolicy FocusPolicyOf(const CDialogControlTemplate& ctl) {
    switch (ctl.nKind) {
    case DialogControlKind::GroupBox:
    case DialogControlKind::ProgressBar:
    case DialogControlKind::StaticText:
        return Qt::NoFocus;
    default:
        // Without a tab stop a control takes the focus only when clicked; radio buttons then
        // pass it on within their group with the arrow keys.
        return (ctl.dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    }
}

// Places the control and sets what its kind needs.
static void SetUpControl(QWidget* pControl, const CDialogControlTemplate& ctl, QSize sizeBase) {
    QRect rcControl = MapDialogRect(QRect(ctl.x, ctl.y, ctl.cx, ctl.cy), sizeBase);
    switch (ctl.nKind) {
    case DialogControlKind::GroupBox:
        // A frame only: clicks reach the controls inside it, which stay painted above it.
        pControl->setAttribute(Qt::WA_TransparentForMouseEvents);
        pControl->lower();
        break;
    case DialogControlKind::PushButton: {
        // The template has no default push button, and focus makes none the default either.
        auto* pButton = static_cast<QPushButton*>(pControl);
        pButton->setAutoDefault(false);
        pButton->setDefault(false);
        break;
    }
    case DialogControlKind::ProgressBar:
        static_cast<QProgressBar*>(pControl)->setTextVisible(false);
        break;
    case DialogControlKind::StaticText: {
        auto* pLabel = static_cast<QLabel*>(pControl);
        pLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        pLabel->setWordWrap(true);
        break;
    }
    case DialogControlKind::DropDownList: {
        // The template's height is the field's and the dropped-down list's together; the
        // closed list is one field high.
        auto* pList = static_cast<CDropDownList*>(pControl);
        pList->setEditable(false);
        const int nFieldHeight = pList->sizeHint().height();
        pList->SetDroppedDownHeight(std::max(nFieldHeight, rcControl.height() - nFieldHeight));
        rcControl.setHeight(nFieldHeight);
        break;
    }
    case DialogControlKind::Edit:
        static_cast<QLineEdit*>(pControl)->setFrame(ctl.dwStyle & WS_BORDER);
        break;
    case DialogControlKind::CheckBox:
    case DialogControlKind::RadioButton:
        break;
    }
    pControl->setGeometry(rcControl);
    pControl->setFocusPolicy(FocusPolicyOf(ctl));
}

// Every control's accessible name is its caption, else the name the template gives it, else its
// meaning (a list takes its label's caption later, once both exist); its description is the
// meaning. A name in Chinese carries the English meaning as a tooltip too.
static void DescribeControl(QWidget* pControl, const CDialogControlTemplate& ctl) {
    const QString strMeaning = TranslateText(*pControl, ctl.pszMeaning);
    QString strName = WithoutAccessKey(TranslateText(*pControl, ctl.pszCaption));
    if (strName.isEmpty())
        strName = ctl.pszName ? TranslateText(*pControl, ctl.pszName) : strMeaning;
    const bool bNonAsciiName =
        std::any_of(strName.cbegin(), strName.cend(), [](QChar ch) { return ch.unicode() > 0x7F; });
    if (bNonAsciiName)
        pControl->setToolTip(strMeaning);
    pControl->setAccessibleName(strName);
    pControl->setAccessibleDescription(strMeaning);
}

std::map<int, QWidget*> BuildDialog(QDialog& dialog, const CDialogTemplate& dlgTemplate,
                                    const std::map<int, QWidget*>& mapBound) {
    const QSize sizeBase = DialogBaseUnits(dialog.fontMetrics());
    dialog.setWindowTitle(QString::fromUtf8(dlgTemplate.pszCaption));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    dialog.setFixedSize(
        MapDialogRect(QRect(0, 0, dlgTemplate.cx, dlgTemplate.cy), sizeBase).size());

    std::map<int, QWidget*> mapControls;
    std::vector<QWidget*> vecTabStops;
    QButtonGroup* pRadioGroup = nullptr;
    for (const CDialogControlTemplate& ctl : dlgTemplate.controls) {
        const auto itBound = mapBound.find(ctl.nId);
        QWidget* pControl = itBound != mapBound.end() ? itBound->second : nullptr;
        if (pControl)
            pControl->setParent(&dialog);
        else
            pControl = CreateControl(ctl.nKind, &dialog);
        SetCaption(pControl, TranslateText(*pControl, ctl.pszCaption));
        SetUpControl(pControl, ctl, sizeBase);
        DescribeControl(pControl, ctl);

        // A group runs from a control with WS_GROUP to the next; its radio buttons exclude
        // each other.
        if (ctl.dwStyle & WS_GROUP)
            pRadioGroup = nullptr;
        if (ctl.nKind == DialogControlKind::RadioButton) {
            if (!pRadioGroup)
                pRadioGroup = new QButtonGroup(&dialog);
            pRadioGroup->addButton(static_cast<QRadioButton*>(pControl));
        }

        if (pControl->focusPolicy() & Qt::TabFocus)
            vecTabStops.push_back(pControl);
        if (ctl.nId != IDC_STATIC)
            mapControls[ctl.nId] = pControl;
    }

    for (size_t i = 1; i < vecTabStops.size(); ++i)
        QWidget::setTabOrder(vecTabStops[i - 1], vecTabStops[i]);

    // A label names the control beside it, for assistive tools too.
    for (const CDialogControlTemplate& ctl : dlgTemplate.controls) {
        if (ctl.nLabelFor == IDC_STATIC)
            continue;
        QWidget* pNamed = mapControls.at(ctl.nLabelFor);
        static_cast<QLabel*>(mapControls.at(ctl.nId))->setBuddy(pNamed);
        pNamed->setAccessibleName(WithoutAccessKey(TranslateText(*pNamed, ctl.pszCaption)));
    }
    return mapControls;
}
