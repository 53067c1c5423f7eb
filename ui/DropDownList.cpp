#include "ui/DropDownList.h"

#include <limits>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>

#include "ui/AccessibleFactory.h"
#include "ui/DropDownListStyle.h"

namespace {
// What assistive tools are told of a list: its label's name (the accessible name the dialog
// gives it) and, as its value, the entry chosen, which a user may change from here too.
class CAccessibleDropDownList : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CAccessibleDropDownList(CDropDownList* pList)
        : QAccessibleWidget(pList, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType nType) override {
        if (nType == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(nType);
    }

    QString text(QAccessible::Text nText) const override {
        if (nText == QAccessible::Value)
            return List()->currentText();
        return QAccessibleWidget::text(nText);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }

    void doAction(const QString& strAction) override {
        if (strAction == showMenuAction())
            List()->showPopup();
        else
            QAccessibleWidget::doAction(strAction);
    }

    QVariant currentValue() const override { return List()->currentData(); }
    void setCurrentValue(const QVariant& value) override {
        const int nIndex = List()->findData(value);
        if (nIndex >= 0)
            List()->setCurrentIndex(nIndex);
    }
    QVariant maximumValue() const override { return List()->itemData(List()->count() - 1); }
    QVariant minimumValue() const override { return List()->itemData(0); }
    QVariant minimumStepSize() const override { return 1; }

private:
    CDropDownList* List() const { return static_cast<CDropDownList*>(widget()); }
};
} // namespace

CDropDownList::CDropDownList(QWidget* pParent) : QComboBox(pParent) {
    InstallAccessibleInterface<CDropDownList, CAccessibleDropDownList>();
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
        view()->installEventFilter(this);
    }
    view()->window()->setMaximumHeight(m_nDroppedDownHeight);
    QComboBox::showPopup();
}

bool CDropDownList::event(QEvent* pEvent) {
    // A new key, come to the field as a whole.
    if (pEvent->type() == QEvent::ShortcutOverride)
        m_nListKey = 0;
    return QComboBox::event(pEvent);
}

bool CDropDownList::eventFilter(QObject* pObject, QEvent* pEvent) {
    if (pEvent->type() == QEvent::ShortcutOverride && m_bStyled && pObject == view() &&
        view()->isVisible()) {
        const auto* pKey = static_cast<const QKeyEvent*>(pEvent);
        m_nListKey = pKey->key();
        m_nListKeyTime = pKey->timestamp();
    }
    return QComboBox::eventFilter(pObject, pEvent);
}

void CDropDownList::keyPressEvent(QKeyEvent* pEvent) {
    // Where the window system leaves the keyboard with the field while the list is open (sway),
    // the key comes to the field, though it is the list's. Qt may have given its shortcut
    // override to the list, which closed on Enter or Escape; its press then comes here, and is
    // spent. Left to the field, Enter and Escape would end the dialog.
    // view() would make the dropped-down part: not before the list first drops down.
    QAbstractItemView* pView = m_bStyled ? view() : nullptr;
    if (!pView || !pView->isVisible()) {
        if (pEvent->key() == m_nListKey && pEvent->timestamp() == m_nListKeyTime) {
            m_nListKey = 0;
            pEvent->accept();
            return;
        }
        QComboBox::keyPressEvent(pEvent);
        return;
    }
    // Or the key comes here whole: it goes to the list as it would have come, first as the
    // shortcut override by which the list takes Enter and Escape, then, while the list stays
    // open, as the key press that moves it.
    QKeyEvent override(QEvent::ShortcutOverride, pEvent->key(), pEvent->modifiers(),
                       pEvent->nativeScanCode(), pEvent->nativeVirtualKey(),
                       pEvent->nativeModifiers(), pEvent->text(), pEvent->isAutoRepeat(),
                       pEvent->count());
    override.setTimestamp(pEvent->timestamp());
    override.ignore();
    QCoreApplication::sendEvent(pView, &override);
    if (pView->isVisible())
        QCoreApplication::sendEvent(pView, pEvent);
    pEvent->accept();
}
