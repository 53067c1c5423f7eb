#include "ui/DialogBuilder.h"

#include <algorithm>
#include <vector>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>

#include "ui/AccessibleDialog.h"
#include "ui/DialogLayout.h"
#include "ui/DropDownList.h"
#include "ui/FocusFrame.h"
#include "ui/RadioGroup.h"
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
        // Without a tab stop a control takes the focus only when clicked (a radio button's
        // group gives it a tab stop while it is checked).
        return (ctl.dwStyle & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
    }
}

// A control of no size is kept for what the dialog's code does with it, but the user never sees
// it: it takes no focus, no input and no place among the dialog's accessible children.
static bool IsUnseen(const CDialogControlTemplate& ctl) {
    return ctl.cx == 0 && ctl.cy == 0;
}

// Sets what the control's kind needs; the layout places it.
static void SetUpControl(QWidget* pControl, const CDialogControlTemplate& ctl) {
    switch (ctl.nKind) {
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
    case DialogControlKind::DropDownList:
        static_cast<CDropDownList*>(pControl)->setEditable(false);
        break;
    case DialogControlKind::Edit:
        static_cast<QLineEdit*>(pControl)->setFrame(ctl.dwStyle & WS_BORDER);
        break;
    case DialogControlKind::GroupBox:
    case DialogControlKind::CheckBox:
    case DialogControlKind::RadioButton:
        break;
    }
    if (IsUnseen(ctl)) {
        pControl->setFocusPolicy(Qt::NoFocus);
        pControl->setAttribute(Qt::WA_TransparentForMouseEvents);
        pControl->hide();
    } else {
        pControl->setFocusPolicy(FocusPolicyOf(ctl));
    }
}

// The rectangle by which a control belongs to a group box: a list's template height is that of
// its dropped-down part, which reaches past the frame, so only the top of a list counts.
static QRect ExtentOf(const CDialogControlTemplate& ctl) {
    return QRect(ctl.x, ctl.y, ctl.cx, ctl.nKind == DialogControlKind::DropDownList ? 1 : ctl.cy);
}

// The largest group box that holds the control, or -1: an index into vecControls.
static int EnclosingGroupBox(const std::vector<CDialogLayout::CPlacedControl>& vecControls,
                             size_t nControl) {
    const QRect rcControl = ExtentOf(*vecControls[nControl].pTemplate);
    int nEnclosing = -1;
    int nEnclosingArea = 0;
    for (size_t i = 0; i < vecControls.size(); ++i) {
        const CDialogControlTemplate& box = *vecControls[i].pTemplate;
        const QRect rcBox = ExtentOf(box);
        const int nArea = rcBox.width() * rcBox.height();
        if (i == nControl || box.nKind != DialogControlKind::GroupBox ||
            !rcBox.contains(rcControl) || nArea <= nEnclosingArea)
            continue;
        nEnclosing = int(i);
        nEnclosingArea = nArea;
    }
    return nEnclosing;
}

// The controls of pParent in reading order: in rows from the top, each row from the left, a row
// running on while the next control begins above the bottom of those in it; a group box's
// controls in its place. Only those that take the focus are kept.
static void AppendInReadingOrder(const std::vector<CDialogLayout::CPlacedControl>& vecControls,
                                 const QWidget* pParent, std::vector<QWidget*>& vecOrder) {
    std::vector<const CDialogControlTemplate*> vecChildren;
    std::map<const CDialogControlTemplate*, QWidget*> mapWidgets;
    for (const CDialogLayout::CPlacedControl& control : vecControls) {
        if (control.pWidget->parentWidget() != pParent || IsUnseen(*control.pTemplate))
            continue;
        vecChildren.push_back(control.pTemplate);
        mapWidgets[control.pTemplate] = control.pWidget;
    }
    std::stable_sort(vecChildren.begin(), vecChildren.end(),
                     [](const auto* pA, const auto* pB) { return pA->y < pB->y; });
    for (auto itRow = vecChildren.begin(); itRow != vecChildren.end();) {
        int nRowBottom = ExtentOf(**itRow).bottom();
        auto itRowEnd = itRow + 1;
        for (; itRowEnd != vecChildren.end() && (*itRowEnd)->y <= nRowBottom; ++itRowEnd)
            nRowBottom = std::max(nRowBottom, ExtentOf(**itRowEnd).bottom());
        std::stable_sort(itRow, itRowEnd,
                         [](const auto* pA, const auto* pB) { return pA->x < pB->x; });
        for (; itRow != itRowEnd; ++itRow) {
            QWidget* pWidget = mapWidgets.at(*itRow);
            if ((*itRow)->nKind == DialogControlKind::GroupBox)
                AppendInReadingOrder(vecControls, pWidget, vecOrder);
            else if (pWidget->focusPolicy() != Qt::NoFocus)
                vecOrder.push_back(pWidget);
        }
    }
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
    InstallAccessibleDialog();
    dialog.setWindowTitle(QString::fromUtf8(dlgTemplate.pszCaption));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    std::map<int, QWidget*> mapControls;
    std::vector<CDialogLayout::CPlacedControl> vecControls;
    CRadioGroup* pRadioGroup = nullptr;
    for (const CDialogControlTemplate& ctl : dlgTemplate.controls) {
        const auto itBound = mapBound.find(ctl.nId);
        QWidget* pControl = itBound != mapBound.end() ? itBound->second : nullptr;
        if (pControl)
            pControl->setParent(&dialog);
        else
            pControl = CreateControl(ctl.nKind, &dialog);
        SetCaption(pControl, TranslateText(*pControl, ctl.pszCaption));
        SetUpControl(pControl, ctl);
        DescribeControl(pControl, ctl);

        // A group runs from a control with WS_GROUP to the next; its radio buttons exclude
        // each other.
        if (ctl.dwStyle & WS_GROUP)
            pRadioGroup = nullptr;
        if (ctl.nKind == DialogControlKind::RadioButton) {
            if (!pRadioGroup)
                pRadioGroup = new CRadioGroup(&dialog);
            pRadioGroup->AddRadioButton(static_cast<QRadioButton*>(pControl));
        }
        vecControls.push_back({&ctl, pControl});
        if (ctl.nId != IDC_STATIC)
            mapControls[ctl.nId] = pControl;
    }

    // A control inside a group box is its child, so that the box is announced with it. A box
    // within a box stays the dialog's, below both: a style may shade a frame so that what lies
    // beneath shows through (Fusion does), and the window is painted as it always was.
    for (size_t i = 0; i < vecControls.size(); ++i) {
        const CDialogControlTemplate& ctl = *vecControls[i].pTemplate;
        if (IsUnseen(ctl) || ctl.nKind == DialogControlKind::GroupBox)
            continue;
        const int nGroupBox = EnclosingGroupBox(vecControls, i);
        if (nGroupBox >= 0)
            vecControls[i].pWidget->setParent(vecControls[size_t(nGroupBox)].pWidget);
    }
    // A group box lies below the controls beside it, which stay painted above its frame.
    for (const CDialogLayout::CPlacedControl& control : vecControls)
        if (control.pTemplate->nKind == DialogControlKind::GroupBox)
            control.pWidget->lower();

    // A label names the control beside it, for assistive tools too.
    for (const CDialogControlTemplate& ctl : dlgTemplate.controls) {
        if (ctl.nLabelFor == IDC_STATIC)
            continue;
        QWidget* pNamed = mapControls.at(ctl.nLabelFor);
        static_cast<QLabel*>(mapControls.at(ctl.nId))->setBuddy(pNamed);
        pNamed->setAccessibleName(WithoutAccessKey(TranslateText(*pNamed, ctl.pszCaption)));
    }

    std::vector<QWidget*> vecTabOrder;
    AppendInReadingOrder(vecControls, &dialog, vecTabOrder);
    // Once the keyboard is used, the focus shows clearly.
    new CFocusFrame(&dialog);
    auto* pLayout = new CDialogLayout(dialog, QSize(dlgTemplate.cx, dlgTemplate.cy),
                                      std::move(vecControls), std::move(vecTabOrder));
    pLayout->LayOut();
    return mapControls;
}
