#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "ui/WaylandClientRace.h"

// Where Qt's Wayland client carries the race of ui/WaylandClientRace.h, waits until the
// compositor has shown the last frame that the widget's window drew, and keeps the window from
// drawing another until it is hidden: a window hidden while a frame of its is still on its way
// meets the race, and keys typed at a test's speed meet it every few runs. Qt hands a window an
// update request only once its last frame has been shown; a widget's window repaints on that
// request, which would send a new frame, so its updates are off first.
inline bool HoldLastFrameUntilHidden(QWidget* pWidget) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")) ||
        !QtCarriesWaylandClientRace(QLibraryInfo::version()))
        return true;
    class CUpdateRequestSpy : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* pEvent) override {
            m_bSeen = m_bSeen || pEvent->type() == QEvent::UpdateRequest;
            return false;
        }
        bool m_bSeen = false;
    };
    // Gives the window its updates back once it is hidden, for the next time it shows.
    class CUpdatesBackOnHide : public QObject {
    public:
        explicit CUpdatesBackOnHide(QWidget* pWindow) : QObject(pWindow), m_pWindow(pWindow) {
            pWindow->installEventFilter(this);
        }
        bool eventFilter(QObject*, QEvent* pEvent) override {
            if (pEvent->type() == QEvent::Hide) {
                m_pWindow->removeEventFilter(this);
                m_pWindow->setUpdatesEnabled(true);
                deleteLater();
            }
            return false;
        }

    private:
        QWidget* m_pWindow;
    };
    QWidget* pWindowWidget = pWidget->window();
    QWindow* pWindow = pWindowWidget->windowHandle();
    if (!pWindow)
        return false;
    // A repaint that is due is drawn first, so that its frame is the one waited for.
    QCoreApplication::sendPostedEvents();
    pWindowWidget->setUpdatesEnabled(false);
    CUpdateRequestSpy spy;
    pWindow->installEventFilter(&spy);
    // The first request can be answered for a frame shown before the repaint just drawn; the
    // second, asked once no frame can be drawn, is answered only when none is on its way.
    for (int nRequest = 0; nRequest < 2; ++nRequest) {
        spy.m_bSeen = false;
        pWindow->requestUpdate();
        if (!QTest::qWaitFor([&spy] { return spy.m_bSeen; })) {
            pWindowWidget->setUpdatesEnabled(true);
            return false;
        }
    }
    new CUpdatesBackOnHide(pWindowWidget);
    return true;
}
