#include "ui/RadioGroup.h"

#include <QKeyEvent>
#include <QRadioButton>

CRadioGroup::CRadioGroup(QObject* pParent) : QButtonGroup(pParent) {
    connect(this, &QButtonGroup::buttonToggled, this, &CRadioGroup::PlaceTabStop);
}

void CRadioGroup::AddRadioButton(QRadioButton* pButton) {
    addButton(pButton);
    pButton->installEventFilter(this);
    PlaceTabStop();
}

void CRadioGroup::PlaceTabStop() {
    const QList<QAbstractButton*> listButtons = buttons();
    QAbstractButton* pStop = checkedButton();
    if (!pStop && !listButtons.isEmpty())
        pStop = listButtons.front();
    for (QAbstractButton* pButton : listButtons)
        pButton->setFocusPolicy(pButton == pStop ? Qt::StrongFocus : Qt::ClickFocus);
}

void CRadioGroup::MoveCheck(QAbstractButton* pFrom, int nSteps) {
    const QList<QAbstractButton*> listButtons = buttons();
    const int nCount = int(listButtons.size());
    const int nFrom = int(listButtons.indexOf(pFrom));
    for (int i = 1; i < nCount; ++i) {
        QAbstractButton* pTo = listButtons.at(((nFrom + i * nSteps) % nCount + nCount) % nCount);
        if (!pTo->isEnabled())
            continue;
        pTo->setFocus(Qt::TabFocusReason);
        pTo->click();
        return;
    }
}

bool CRadioGroup::eventFilter(QObject* pObject, QEvent* pEvent) {
    if (pEvent->type() != QEvent::KeyPress)
        return QButtonGroup::eventFilter(pObject, pEvent);
    const auto* pKey = static_cast<const QKeyEvent*>(pEvent);
    if (pKey->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (pKey->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        MoveCheck(static_cast<QAbstractButton*>(pObject), 1);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Up:
        MoveCheck(static_cast<QAbstractButton*>(pObject), -1);
        return true;
    default:
        return false;
    }
}
