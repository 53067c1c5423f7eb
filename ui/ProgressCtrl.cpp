#include "ui/ProgressCtrl.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include "ui/AccessibleFactory.h"

namespace {
class CAccessibleProgressCtrl : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CAccessibleProgressCtrl(CProgressCtrl* pBar)
        : QAccessibleWidget(pBar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType nType) override {
        if (nType == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(nType);
    }

    QString text(QAccessible::Text nText) const override {
        if (nText != QAccessible::Value)
            return QAccessibleWidget::text(nText);
        const int nSpan = Bar()->maximum() - Bar()->AccessibleMinimum();
        const int nPercent =
            nSpan > 0 ? (Bar()->AccessiblePos() - Bar()->AccessibleMinimum()) * 100 / nSpan : 0;
        return CProgressCtrl::tr("%1%").arg(nPercent);
    }

    QVariant currentValue() const override { return Bar()->AccessiblePos(); }
    void setCurrentValue(const QVariant&) override {} // the bar only shows
    QVariant maximumValue() const override { return Bar()->maximum(); }
    QVariant minimumValue() const override { return Bar()->AccessibleMinimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    CProgressCtrl* Bar() const { return static_cast<CProgressCtrl*>(widget()); }
};
} // namespace

CProgressCtrl::CProgressCtrl(QWidget* pParent) : QProgressBar(pParent) {
    InstallAccessibleInterface<CProgressCtrl, CAccessibleProgressCtrl>();
}

void CProgressCtrl::SetPos(int nPos) {
    // setValue ignores a value below the range; reset() is the empty bar that it stands for.
    if (nPos >= minimum()) {
        setValue(nPos);
        return;
    }
    reset();
    // reset() tells no one, unlike setValue.
    QAccessibleValueChangeEvent event(this, AccessiblePos());
    QAccessible::updateAccessibility(&event);
}

int CProgressCtrl::AccessiblePos() const {
    return value() < minimum() ? 0 : value();
}

int CProgressCtrl::AccessibleMinimum() const {
    return std::min(0, minimum());
}
