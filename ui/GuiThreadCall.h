#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include <QObject>

// Carries calls from a worker thread to the thread this object lives on (the GUI thread) and
// waits for each, as a sent window message waits. The request itself is handed over under our
// own mutex rather than inside Qt's event, so the hand-over is ordered for ThreadSanitizer too:
// Debian's Qt is not instrumented and its queue locks are futexes the sanitizer cannot see.
class CGuiThreadCall : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void()>;

    explicit CGuiThreadCall(QObject* pParent = nullptr);

    // Runs fn on the GUI thread and returns once it has returned.
    void Call(const std::function<void()>& fn);
    // Runs fn on the GUI thread and returns once fn, or whatever fn hands the completion to,
    // has called it: a box opened by fn calls it when it is dismissed. Meanwhile the GUI thread
    // goes on serving its event loop; called on the GUI thread itself, a local event loop waits.
    void CallUntilDone(const std::function<void(Completion)>& fn);

private:
    struct CRequest {
        const std::function<void(Completion)>* pFn;
        bool bDone = false;
    };

    Q_INVOKABLE void RunPending();

    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<CRequest*> m_pending;
};

// Handles the calling thread's events until bDone is set by one of them. Unlike exec(), this
// wait cannot be cut short by an exit() of the application.
void ServeEventsUntil(const bool& bDone);
