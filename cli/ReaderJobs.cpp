#include "cli/ReaderJobs.h"

#include <algorithm>
#include <system_error>

CReaderJobs::CReaderJobs(size_t nLimit, ThreadStarter startThread)
    : m_nLimit(nLimit), m_startThread(std::move(startThread)) {}

CReaderJobs::~CReaderJobs() {
    m_waiting.clear();
    {
        std::lock_guard lock(m_mutex);
        m_bClosing = true;
    }
    m_handedChanged.notify_all();
    // A job handed over is taken before its thread ends.
    for (std::thread& thread : m_threads)
        thread.join();
}

size_t CReaderJobs::Add(Job job) {
    const size_t nTicket = m_nNextTicket++;
    m_waiting.emplace_back(nTicket, std::move(job));
    StartWaiting();
    return nTicket;
}

void CReaderJobs::DropWaiting() {
    m_waiting.clear();
}

std::vector<CReaderJobs::CFinished> CReaderJobs::TakeFinished() {
    // Lowered before the list is taken: a job that ends after this wakes the loop again.
    m_wake.Lower();
    std::vector<CFinished> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    for (const CFinished& job : finished)
        if (m_running.erase(job.nTicket) == 0)
            --m_nThreadless;
    JoinEnded();
    StartWaiting();
    return finished;
}

void CReaderJobs::AwaitFinished() {
    std::unique_lock lock(m_mutex);
    m_finishedChanged.wait(lock, [this] { return !m_finished.empty() || m_running.empty(); });
}

std::thread CReaderJobs::StartThread(std::function<void()> run) {
    return std::thread(std::move(run));
}

void CReaderJobs::StartWaiting() {
    while (m_running.size() < m_nLimit && !m_waiting.empty()) {
        const size_t nTicket = m_waiting.front().first;
        // Shared with the thread, so that it stays here if no thread can be made.
        const auto pJob = std::make_shared<const Job>(std::move(m_waiting.front().second));
        bool bHanded = false;
        {
            std::lock_guard lock(m_mutex);
            // Each waiting thread takes one job handed over; one is left for this one.
            if (m_nIdle > m_handed.size()) {
                m_handed.emplace_back(nTicket, pJob);
                bHanded = true;
            }
        }
        if (bHanded) {
            m_handedChanged.notify_one();
        } else {
            try {
                m_threads.push_back(m_startThread(
                    [this, nTicket, pJob]() mutable { Work(nTicket, std::move(pJob)); }));
            } catch (const std::system_error& error) {
                // Threads are short (EAGAIN): one that ends frees one.
                if (!m_running.empty()) {
                    m_waiting.front().second = *pJob;
                    return;
                }
                ++m_nThreadless;
                std::lock_guard lock(m_mutex);
                FinishLocked(nTicket, {CTL_EXIT_IO_ERROR, "no thread could be started for it: " +
                                                              error.code().message()});
                m_waiting.pop_front();
                continue;
            }
        }
        m_running.insert(nTicket);
        m_waiting.pop_front();
    }
}

void CReaderJobs::Work(size_t nTicket, JobPointer pJob) {
    for (;;) {
        CReaderOutcome outcome = (*pJob)();
        pJob.reset(); // what the job holds goes with it, not with the next one
        std::unique_lock lock(m_mutex);
        // Free for the next job as its outcome is seen, so that a job added for it finds it.
        FinishLocked(nTicket, std::move(outcome));
        ++m_nIdle;
        const bool bHanded = m_handedChanged.wait_for(lock, IDLE_THREAD_WAIT, [this] {
            return !m_handed.empty() || m_bClosing;
        }) && !m_handed.empty();
        --m_nIdle;
        if (!bHanded) {
            // The loop is woken to join it, as for an outcome.
            m_ended.push_back(std::this_thread::get_id());
            m_wake.Raise();
            return;
        }
        std::tie(nTicket, pJob) = std::move(m_handed.front());
        m_handed.pop_front();
    }
}

void CReaderJobs::FinishLocked(size_t nTicket, CReaderOutcome outcome) {
    // The wake with the outcome, under the lock: whoever sees the outcome sees the wake.
    m_finished.push_back({nTicket, std::move(outcome)});
    m_wake.Raise();
    m_finishedChanged.notify_all();
}

void CReaderJobs::JoinEnded() {
    std::vector<std::thread::id> ended;
    {
        std::lock_guard lock(m_mutex);
        ended.swap(m_ended);
    }
    for (const std::thread::id id : ended) {
        const auto thread = std::find_if(m_threads.begin(), m_threads.end(),
                                         [id](const std::thread& t) { return t.get_id() == id; });
        thread->join();
        m_threads.erase(thread);
    }
}
