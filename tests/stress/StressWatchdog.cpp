/*
 * A thread of its own sleeps until the current deadline and aborts the process if that passes
 * unchanged. Kick() moves the deadline, the destructor asks for the end and joins, and m_mutex
 * guards what they share.
 */
#include "tests/stress/StressWatchdog.h"

#include <cstdio>
#include <cstdlib>

CStressWatchdog::CStressWatchdog(std::chrono::seconds limit)
    : m_limit(limit), m_strStage("start"), m_deadline(std::chrono::steady_clock::now() + limit),
      m_thread(&CStressWatchdog::Watch, this) {}

CStressWatchdog::~CStressWatchdog() {
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void CStressWatchdog::Kick(std::string strStage) {
    {
        std::lock_guard lock(m_mutex);
        m_strStage = std::move(strStage);
        m_deadline = std::chrono::steady_clock::now() + m_limit;
    }
    m_changed.notify_all();
}

void CStressWatchdog::Watch() {
    std::unique_lock lock(m_mutex);
    while (!m_bStopping) {
        // The copy lets the predicate tell a Kick() from a timeout: a moved deadline differs from
        // it, and the loop waits anew.
        const auto deadline = m_deadline;
        if (m_changed.wait_until(lock, deadline,
                                 [&] { return m_bStopping || m_deadline != deadline; }))
            continue;
        std::fprintf(stderr, "watchdog: %s has not finished within %lld s: hung\n",
                     m_strStage.c_str(), static_cast<long long>(m_limit.count()));
        std::fflush(stderr);
        std::abort();
    }
}
