/*
 * Filters the events of the whole application for windows being exposed, picks out the message
 * boxes among them, and records time, text and count before clicking OK. The filter returns false
 * throughout, so the events still reach their windows.
 */
#include "bench/BoxAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

#include "bench/ProbeReport.h"

namespace {
constexpr const char* NOTED_PROPERTY = "tk318BenchNoted";
}

CBoxAnswerer::CBoxAnswerer() {
    QCoreApplication::instance()->installEventFilter(this);
}

CBoxAnswerer::~CBoxAnswerer() {
    QCoreApplication::instance()->removeEventFilter(this);
}

bool CBoxAnswerer::eventFilter(QObject* pWatched, QEvent* pEvent) {
    if (pEvent->type() != QEvent::Expose)
        return false;
    auto* pWindow = qobject_cast<QWindow*>(pWatched);
    if (!pWindow || !pWindow->isExposed())
        return false;
    for (QWidget* pTopLevel : QApplication::topLevelWidgets()) {
        auto* pBox = qobject_cast<QMessageBox*>(pTopLevel);
        if (!pBox || pBox->windowHandle() != pWindow || pBox->property(NOTED_PROPERTY).toBool())
            continue;
        m_nLastShownNs = MonotonicNs();
        // A window can be exposed more than once; this mark keeps the same box from being counted
        // and answered again.
        pBox->setProperty(NOTED_PROPERTY, true);
        m_strLastText = pBox->text();
        ++m_nCount;
        // The click waits for the event loop, so the expose event is handled first. With the box
        // as its context, the call is dropped if the box is destroyed before then.
        QTimer::singleShot(0, pBox, [pBox] { pBox->button(QMessageBox::Ok)->click(); });
    }
    return false;
}
