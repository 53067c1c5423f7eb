// Preloaded (LD_PRELOAD) into a Qt program that the benchmark starts: marks the moment its first
// window has been exposed and its event loop, with nothing left to do, is about to sleep. The
// mark (CLOCK_MONOTONIC, nanoseconds) goes to START_PROBE_FD, and the process ends there, so
// that its peak memory is the one of a started and idle program.
#include <cstdio>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <unistd.h>

#include "bench/StartProbe.h"

namespace {
class CStartProbe : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override {
        if (pEvent->type() != QEvent::Expose || m_bExposed)
            return false;
        auto* pWindow = qobject_cast<QWindow*>(pWatched);
        if (!pWindow || !pWindow->isExposed())
            return false;
        m_bExposed = true;
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                &CStartProbe::OnIdle);
        return false;
    }

private:
    void OnIdle() {
        char text[32];
        const int nLength = std::snprintf(text, sizeof text, "%lld\n", MonotonicNs());
        if (write(START_PROBE_FD, text, static_cast<size_t>(nLength)) != nLength)
            _exit(2);
        _exit(0);
    }

    bool m_bExposed = false;
};

void InstallStartProbe() {
    QCoreApplication::instance()->installEventFilter(new CStartProbe(QCoreApplication::instance()));
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallStartProbe)
