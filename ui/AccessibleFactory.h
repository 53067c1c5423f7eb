#pragma once

#include <QAccessible>
#include <QLatin1String>

// Serves the accessible interface Interface, made on the widget, for every widget of class Widget
// (not for classes derived from it that have a meta-object of their own). Installed with Qt once,
// however many widgets are made.
template <class Widget, class Interface> void InstallAccessibleInterface() {
    static const bool s_bInstalled = [] {
        QAccessible::installFactory(
            [](const QString& strClassName, QObject* pObject) -> QAccessibleInterface* {
                if (strClassName != QLatin1String(Widget::staticMetaObject.className()))
                    return nullptr;
                return new Interface(static_cast<Widget*>(pObject));
            });
        return true;
    }();
    (void)s_bInstalled;
}
