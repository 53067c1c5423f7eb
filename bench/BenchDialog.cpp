/*
 * Drives the configuration dialog for the benchmark and works out which kernel task is its reader
 * thread. ShowConnected and Replug each hand FindReaderTask the step that makes the connection, so
 * that the task list can be taken on either side of it. The waits run the event loop in place, so
 * the dialog goes on working meanwhile.
 */
#include "bench/BenchDialog.h"

#include <algorithm>
#include <vector>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QTimer>
#include <QWindow>

#include <unistd.h>

#include "bench/TaskStats.h"
#include "res/Resource.h"

void RunEventsFor(int nMs) {
    QEventLoop loop;
    QTimer::singleShot(nMs, &loop, &QEventLoop::quit);
    loop.exec();
}

bool RunEventsUntil(const std::function<bool()>& condition, int nTimeoutMs) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The condition is tested before the clock, so one that already holds gives true even with a
    // timeout of 0.
    while (!condition()) {
        if (elapsed.elapsed() > nTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

CBenchDialog::CBenchDialog()
    : m_nReader(m_emulated.AttachReader()), m_pDlg(std::make_unique<CVorentaDlg>(m_timing)) {}

CBenchDialog::~CBenchDialog() = default;

bool CBenchDialog::ShowConnected() {
    m_pDlg->show();
    if (!RunEventsUntil(
            [this] { return m_pDlg->windowHandle() && m_pDlg->windowHandle()->isExposed(); }, 5000))
        return false;
    return FindReaderTask([this] { Click(IDC_CONNECT); });
}

bool CBenchDialog::Replug() {
    return FindReaderTask([this] {
        m_nReader = m_emulated.AttachReader();
        // Events already posted are delivered here, because FindReaderTask looks at the Set button
        // as soon as this step returns.
        QCoreApplication::sendPostedEvents();
    });
}

bool CBenchDialog::FindReaderTask(const std::function<void()>& connect) {
    // Must come before connect(): a task counts as new only by being absent from this list.
    std::vector<pid_t> before = ListTasks();
    connect();
    if (!m_pDlg->GetDlgItem(IDC_SET)->isEnabled())
        return false;
    // The new task that carries the process's own name: Qt names the threads it starts.
    const std::string strOwnName = TaskName(getpid());
    std::sort(before.begin(), before.end());
    m_readerTask = -1;
    for (pid_t tid : ListTasks())
        if (!std::binary_search(before.begin(), before.end(), tid) && TaskName(tid) == strOwnName)
            m_readerTask = tid;
    return m_readerTask > 0;
}

void CBenchDialog::Click(int nID) {
    static_cast<QAbstractButton*>(m_pDlg->GetDlgItem(nID))->click();
}

bool CBenchDialog::IsBarEmpty() const {
    const auto* pBar = static_cast<const QProgressBar*>(m_pDlg->GetDlgItem(IDC_PROGRESS));
    // A reset QProgressBar holds a value below its minimum: with a minimum of 0, -1 is empty and 0
    // is not.
    return pBar->value() < pBar->minimum();
}
