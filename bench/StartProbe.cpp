// Preloaded (LD_PRELOAD) into a Qt program whose start the benchmark times: marks the moment its
// first window has been exposed and its event loop, with nothing left to do, is about to sleep,
// reports it (ProbeReport.h) and ends the process there, so that its peak memory is the one of a
// started and idle program.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include "bench/ProbeReport.h"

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
                [] {
                    WriteProbeReport(MonotonicNs());
                    _exit(0);
                });
        return false;
    }

private:
    bool m_bExposed = false;
};

void InstallStartProbe() {
    QCoreApplication::instance()->installEventFilter(new CStartProbe(QCoreApplication::instance()));
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallStartProbe)
