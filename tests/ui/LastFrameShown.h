#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

// Waits until the compositor has shown the last frame that the widget's window drew. A window
// hidden before then meets a race in Qt's Wayland client before 6.4.3 (the frame callback freed
// on two threads at once, and libwayland aborts): keys typed at a test's speed meet it every few
// runs. Qt hands a window an update request only once its last frame has been shown.
inline bool WaitForLastFrameShown(QWidget* pWidget) {
    class CUpdateRequestSpy : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* pEvent) override {
            m_bSeen = m_bSeen || pEvent->type() == QEvent::UpdateRequest;
            return false;
        }
        bool m_bSeen = false;
    };
    QWindow* pWindow = pWidget->window()->windowHandle();
    if (!pWindow)
        return false;
    // A repaint that is due is drawn first, so that its frame is the one waited for.
    QCoreApplication::sendPostedEvents();
    CUpdateRequestSpy spy;
    pWindow->installEventFilter(&spy);
    pWindow->requestUpdate();
    return QTest::qWaitFor([&spy] { return spy.m_bSeen; });
}
