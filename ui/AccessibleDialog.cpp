/*
 * Replaces Qt's accessible interface for QDialog with one that leaves out children hidden for
 * good. The count, the lookup by index and the reverse lookup all go through the same filtered
 * list, rebuilt on each call, so that their indexes agree while the visibility of the children
 * stays the same.
 */
#include "ui/AccessibleDialog.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QDialog>

#include "ui/AccessibleFactory.h"

namespace {
class CAccessibleDialog : public QAccessibleWidget {
public:
    explicit CAccessibleDialog(QDialog* pDialog)
        : QAccessibleWidget(pDialog, QAccessible::Dialog) {}

    int childCount() const override { return int(Children().size()); }

    QAccessibleInterface* child(int nIndex) const override {
        const QList<QWidget*> listChildren = Children();
        if (nIndex < 0 || nIndex >= listChildren.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(listChildren.at(nIndex));
    }

    int indexOfChild(const QAccessibleInterface* pChild) const override {
        if (!pChild || !pChild->object() || !pChild->object()->isWidgetType())
            return -1;
        // A widget that the filter leaves out gives -1, like one that is no child.
        return int(Children().indexOf(static_cast<QWidget*>(pChild->object())));
    }

private:
    // As QAccessibleWidget counts them (no windows, no focus frame), less those hidden for good:
    // hidden while the dialog is shown, or kept hidden when it will be.
    QList<QWidget*> Children() const {
        QList<QWidget*> listChildren;
        for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
            QAccessibleInterface* pChild = QAccessibleWidget::child(i);
            auto* pWidget = pChild ? qobject_cast<QWidget*>(pChild->object()) : nullptr;
            // isVisibleTo asks whether the widget would show if the dialog did, so the answer also
            // holds before the dialog is opened.
            if (pWidget && pWidget->isVisibleTo(widget()))
                listChildren.push_back(pWidget);
        }
        return listChildren;
    }
};
} // namespace

void InstallAccessibleDialog() {
    InstallAccessibleInterface<QDialog, CAccessibleDialog>();
}
