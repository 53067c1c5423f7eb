#include "ui/DropDownList.h"

#include <limits>

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>

#include "ui/DropDownListStyle.h"

CDropDownList::CDropDownList(QWidget* pParent) : QComboBox(pParent) {
    // The height, not a count of entries, bounds the dropped-down list.
    setMaxVisibleItems(std::numeric_limits<int>::max());
}

void CDropDownList::SetDroppedDownHeight(int nHeight) {
    m_nDroppedDownHeight = nHeight;
}

void CDropDownList::showPopup() {
    if (!m_bStyled) {
        m_bStyled = true;
        auto* pStyle = new CDropDownListStyle(style()->name());
        pStyle->setParent(this);
        setStyle(pStyle);
    }
    view()->window()->setMaximumHeight(m_nDroppedDownHeight);
    QComboBox::showPopup();
}

void CDropDownList::keyPressEvent(QKeyEvent* pEvent) {
    QAbstractItemView* pView = view();
    if (!pView->isVisible()) {
        QComboBox::keyPressEvent(pEvent);
        return;
    }
    // Some Wayland compositors leave the keyboard with the field while the list is open. The key
    // is the list's all the same: it goes to the list as it would have come, first as the
    // shortcut override by which the list takes Enter and Escape, then, while the list stays
    // open, as the key press that moves it. Left to the field, Enter and Escape would end the
    // dialog.
    QKeyEvent override(QEvent::ShortcutOverride, pEvent->key(), pEvent->modifiers(),
                       pEvent->nativeScanCode(), pEvent->nativeVirtualKey(),
                       pEvent->nativeModifiers(), pEvent->text(), pEvent->isAutoRepeat(),
                       pEvent->count());
    override.ignore();
    QCoreApplication::sendEvent(pView, &override);
    if (pView->isVisible())
        QCoreApplication::sendEvent(pView, pEvent);
    pEvent->accept();
}
