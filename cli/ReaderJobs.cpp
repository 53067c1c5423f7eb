#include "cli/ReaderJobs.h"

#include <cstdint>
#include <memory>
#include <system_error>

#include <sys/eventfd.h>
#include <unistd.h>

CReaderJobs::CReaderJobs(size_t nLimit, ThreadStarter startThread)
    : m_nLimit(nLimit), m_startThread(std::move(startThread)),
      m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CReaderJobs::~CReaderJobs() {
    m_waiting.clear();
    for (auto& [nTicket, thread] : m_running)
        thread.join();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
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
    if (m_wakeFd >= 0) {
        // Reset before the list is taken: a job that ends after this wakes the loop again.
        uint64_t nCount;
        [[maybe_unused]] const ssize_t nRead = ::read(m_wakeFd, &nCount, sizeof nCount);
    }
    std::vector<CFinished> finished;
    {
        std::lock_guard lock(m_mutex);
        finished.swap(m_finished);
    }
    for (const CFinished& job : finished) {
        // Its outcome is in: the thread is at its end, if it had one.
        const auto it = m_running.find(job.nTicket);
        if (it == m_running.end()) {
            --m_nThreadless;
            continue;
        }
        it->second.join();
        m_running.erase(it);
    }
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
        try {
            m_running.emplace(nTicket,
                              m_startThread([this, nTicket, pJob] { Run(nTicket, *pJob); }));
        } catch (const std::system_error& error) {
            // Threads are short (EAGAIN): one that ends frees one.
            if (!m_running.empty()) {
                m_waiting.front().second = *pJob;
                return;
            }
            ++m_nThreadless;
            Finish(nTicket, {CTL_EXIT_IO_ERROR,
                             "no thread could be started for it: " + error.code().message()});
        }
        m_waiting.pop_front();
    }
}

void CReaderJobs::Run(size_t nTicket, const Job& job) {
    Finish(nTicket, job());
}

void CReaderJobs::Finish(size_t nTicket, CReaderOutcome outcome) {
    {
        // The wake with the outcome, under the lock: whoever sees the outcome sees the wake.
        std::lock_guard lock(m_mutex);
        m_finished.push_back({nTicket, std::move(outcome)});
        if (m_wakeFd >= 0) {
            const uint64_t nOne = 1;
            [[maybe_unused]] const ssize_t nWritten = ::write(m_wakeFd, &nOne, sizeof nOne);
        }
    }
    m_finishedChanged.notify_all();
}
