#include "ui/DialogLayout.h"

#include <algorithm>

#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QScrollArea>

#include "ui/DialogUnits.h"
#include "ui/DropDownList.h"

CDialogLayout::CDialogLayout(QDialog& dialog, QSize sizeDialogUnits,
                             std::vector<CPlacedControl> vecControls,
                             std::vector<QWidget*> vecTabOrder)
    : QObject(&dialog), m_dialog(dialog), m_sizeDialogUnits(sizeDialogUnits),
      m_vecControls(std::move(vecControls)), m_vecTabOrder(std::move(vecTabOrder)) {
    ApplyTabOrder();
    dialog.installEventFilter(this);
}

QRect CDialogLayout::PlaceOf(const CPlacedControl& control, QSize sizeBase) const {
    const CDialogControlTemplate& ctl = *control.pTemplate;
    QRect rcControl = MapDialogRect(QRect(ctl.x, ctl.y, ctl.cx, ctl.cy), sizeBase);
    const auto itParent = std::find_if(m_vecControls.cbegin(), m_vecControls.cend(),
                                       [&control](const CPlacedControl& other) {
                                           return other.pWidget == control.pWidget->parentWidget();
                                       });
    if (itParent != m_vecControls.cend()) {
        const CDialogControlTemplate& parent = *itParent->pTemplate;
        rcControl.translate(-MapDialogRect(QRect(parent.x, parent.y, 0, 0), sizeBase).topLeft());
    }
    return rcControl;
}

void CDialogLayout::LayOut() {
    const QSize sizeBase = DialogBaseUnits(m_dialog.fontMetrics());
    for (const CPlacedControl& control : m_vecControls) {
        QRect rcControl = PlaceOf(control, sizeBase);
        if (auto* pList = qobject_cast<CDropDownList*>(control.pWidget)) {
            // The template's height is the field's and the dropped-down list's together; the
            // closed list is one field high.
            const int nFieldHeight = pList->sizeHint().height();
            pList->SetDroppedDownHeight(std::max(nFieldHeight, rcControl.height() - nFieldHeight));
            rcControl.setHeight(nFieldHeight);
        }
        control.pWidget->setGeometry(rcControl);
    }

    const QSize sizeDialog = MapDialogRect(QRect(QPoint(0, 0), m_sizeDialogUnits), sizeBase).size();
    const QSize sizeScreen = m_dialog.screen()->availableGeometry().size();
    if (!m_pScrollArea &&
        (sizeDialog.width() > sizeScreen.width() || sizeDialog.height() > sizeScreen.height()))
        PutInScrollArea();
    if (!m_pScrollArea) {
        m_dialog.setFixedSize(sizeDialog);
        return;
    }
    m_pScrollArea->widget()->setFixedSize(sizeDialog);
    m_dialog.setFixedSize(sizeDialog.boundedTo(sizeScreen));
    m_pScrollArea->setGeometry(m_dialog.rect());
}

void CDialogLayout::PutInScrollArea() {
    m_pScrollArea = new QScrollArea(&m_dialog);
    m_pScrollArea->setFrameShape(QFrame::NoFrame);
    auto* pContent = new QWidget;
    for (const CPlacedControl& control : m_vecControls) {
        if (control.pWidget->parentWidget() != &m_dialog)
            continue;
        const bool bShown = control.pWidget->isVisibleTo(&m_dialog);
        control.pWidget->setParent(pContent);
        control.pWidget->setVisible(bShown);
    }
    m_pScrollArea->setWidget(pContent);
    m_pScrollArea->show();
    ApplyTabOrder();
}

void CDialogLayout::ApplyTabOrder() {
    for (size_t i = 1; i < m_vecTabOrder.size(); ++i)
        QWidget::setTabOrder(m_vecTabOrder[i - 1], m_vecTabOrder[i]);
}

bool CDialogLayout::eventFilter(QObject* pObject, QEvent* pEvent) {
    switch (pEvent->type()) {
    case QEvent::Show:
        LayOut();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        if (m_dialog.isVisible())
            LayOut();
        break;
    default:
        break;
    }
    return QObject::eventFilter(pObject, pEvent);
}
