#include "ui/GuiThreadCall.h"

#include <QEventLoop>
#include <QThread>

CGuiThreadCall::CGuiThreadCall(QObject* pParent) : QObject(pParent) {}

CGuiThreadCall::~CGuiThreadCall() {
    // Only a posted request can still be here: a call's caller is waiting for it.
    for (CRequest* pRequest : m_pending)
        delete pRequest;
}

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
    HandOver(&request);
    m_done.wait(lock, [&request] { return request.bDone; });
}

void CGuiThreadCall::Post(std::function<void()> fn) {
    auto* pRequest = new CRequest{nullptr};
    pRequest->postedFn = std::move(fn);
    std::lock_guard lock(m_mutex);
    HandOver(pRequest);
}

void CGuiThreadCall::HandOver(CRequest* pRequest) {
    m_pending.push_back(pRequest);
    // Posted while the mutex is held: RunPending takes it first, so everything Qt allocated
    // for the event here is ordered before the GUI thread frees it.
    QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
}

void CGuiThreadCall::RunPending() {
    std::unique_lock lock(m_mutex);
    while (!m_pending.empty()) {
        CRequest* pRequest = m_pending.front();
        m_pending.pop_front();
        lock.unlock();
        if (pRequest->postedFn) {
            pRequest->postedFn();
            delete pRequest;
            lock.lock();
            continue;
        }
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
    while (!bDone)
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}
