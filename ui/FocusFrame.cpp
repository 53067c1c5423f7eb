#include "ui/FocusFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

static constexpr int s_nFrameWidth = 2;

CFocusFrame::CFocusFrame(QWidget* pWindow) : QFocusFrame(pWindow), m_pWindow(pWindow) {
    hide();
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* pNow) { Follow(pNow); });
}

void CFocusFrame::Follow(QWidget* pFocus) {
    if (m_bKeyboardUsed && pFocus && pFocus->window() == m_pWindow)
        setWidget(pFocus);
    else if (!pFocus || pFocus->window() == m_pWindow)
        setWidget(nullptr);
}

bool CFocusFrame::eventFilter(QObject* pObject, QEvent* pEvent) {
    // The application's filter until the first key in the window, and then the framed control's.
    if (!m_bKeyboardUsed && pEvent->type() == QEvent::KeyPress && pObject->isWidgetType() &&
        static_cast<QWidget*>(pObject)->window() == m_pWindow) {
        m_bKeyboardUsed = true;
        qApp->removeEventFilter(this);
        Follow(QApplication::focusWidget());
    }
    return QFocusFrame::eventFilter(pObject, pEvent);
}

void CFocusFrame::paintEvent(QPaintEvent*) {
    // The style sets the frame round the control; only its outer ring is drawn.
    QPainter painter(this);
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const QRect rcFrame = rect();
    painter.fillRect(rcFrame.x(), rcFrame.y(), rcFrame.width(), s_nFrameWidth, colour);
    painter.fillRect(rcFrame.x(), rcFrame.bottom() - s_nFrameWidth + 1, rcFrame.width(),
                     s_nFrameWidth, colour);
    painter.fillRect(rcFrame.x(), rcFrame.y(), s_nFrameWidth, rcFrame.height(), colour);
    painter.fillRect(rcFrame.right() - s_nFrameWidth + 1, rcFrame.y(), s_nFrameWidth,
                     rcFrame.height(), colour);
}
