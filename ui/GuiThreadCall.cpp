#include "ui/GuiThreadCall.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

CGuiThreadCall::CGuiThreadCall(QObject* pParent) : QObject(pParent) {}

void CGuiThreadCall::Call(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    CallUntilDone([&fn](const Completion& done) {
        fn();
        done();
    });
}

void CGuiThreadCall::CallUntilDone(const std::function<void(Completion)>& fn) {
    if (QThread::currentThread() == thread()) {
        bool bDone = false;
        fn([&bDone] { bDone = true; });
        ServeEventsUntil(bDone);
        return;
    }
    CRequest request{&fn};
    std::unique_lock lock(m_mutex);
    m_pending.push_back(&request);
    // Posted while the mutex is held: RunPending takes it first, so everything Qt allocated
    // for the event here is ordered before the GUI thread frees it.
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
    m_done.wait(lock, [&request] { return request.bDone; });
}

void CGuiThreadCall::RunPending() {
    std::unique_lock lock(m_mutex);
    while (!m_pending.empty()) {
        CRequest* pRequest = m_pending.front();
        m_pending.pop_front();
        lock.unlock();
        (*pRequest->pFn)([this, pRequest] {
            std::lock_guard doneLock(m_mutex);
            pRequest->bDone = true;
            m_done.notify_all();
        });
        lock.lock();
    }
}

void ServeEventsUntil(const bool& bDone) {
    QEventLoop loop;
    for (;;) {
        // Inside a posted event's handler, glib's dispatcher was seen to sleep for good with
        // the awaited thread's call still queued, posted before that handler began (a removal
        // delivered by a posted event). What is queued is delivered before each sleep.
        QCoreApplication::sendPostedEvents();
        if (bDone)
            return;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
}
