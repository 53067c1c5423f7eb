#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "cli/ReaderOutcome.h"

// hidraw has 64 minors: no more readers can be attached at once, so none waits for a turn.
constexpr size_t CTL_READERS_AT_ONCE = 64;

// The work on readers, each job on a thread of its own, at most a limit at once; the others
// start in the order they were added as running ones end. Jobs share nothing with each other;
// their outcomes are taken on the thread that added them. Destruction waits for every job
// that has started.
class CReaderJobs {
public:
    using Job = std::function<CReaderOutcome()>;
    struct CFinished {
        size_t nTicket; // as Add returned it: 0, 1, 2 ... in the order added
        CReaderOutcome outcome;
    };

    explicit CReaderJobs(size_t nLimit);
    ~CReaderJobs();
    CReaderJobs(const CReaderJobs&) = delete;
    CReaderJobs& operator=(const CReaderJobs&) = delete;

    size_t Add(Job job);
    // Drops the jobs that have not started.
    void DropWaiting();
    // The jobs ended since the last call, in the order they ended; waiting jobs start in
    // their place.
    std::vector<CFinished> TakeFinished();
    // Blocks until a job has ended that is not taken yet, or none is running.
    void AwaitFinished();
    // Jobs running, waiting or ended and not taken.
    size_t Unfinished() const { return m_running.size() + m_waiting.size(); }
    // Readable while ended jobs wait to be taken (for an event loop); -1 when none could be
    // made, and then only AwaitFinished tells.
    int WakeFd() const { return m_wakeFd; }

private:
    void StartWaiting();
    void Run(size_t nTicket, const Job& job);

    const size_t m_nLimit;
    const int m_wakeFd; // an eventfd
    size_t m_nNextTicket = 0;
    std::deque<std::pair<size_t, Job>> m_waiting;
    std::map<size_t, std::thread> m_running; // on the adding thread alone

    std::mutex m_mutex; // guards m_finished, which the jobs' threads fill
    std::condition_variable m_finishedChanged;
    std::vector<CFinished> m_finished;
};
