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

// hidraw has 64 minors, so no more readers are attached at once; a job waits for a turn only
// beside a job still running for a reader that has gone.
constexpr size_t CTL_READERS_AT_ONCE = 64;

// The work on readers, each job on a thread of its own, at most a limit at once; the others
// start in the order they were added as running ones end. A job whose thread cannot be made
// waits in the same way while another runs; with none running, its outcome is that failure.
// Jobs are told nothing of each other; their outcomes are taken on the thread that added them.
// Destruction waits for every job that has started.
class CReaderJobs {
public:
    using Job = std::function<CReaderOutcome()>;
    // Starts a thread that runs the function, or throws std::system_error as std::thread does.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    struct CFinished {
        size_t nTicket; // as Add returned it: 0, 1, 2 ... in the order added
        CReaderOutcome outcome;
    };

    explicit CReaderJobs(size_t nLimit, ThreadStarter startThread = StartThread);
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
    size_t Unfinished() const { return m_running.size() + m_waiting.size() + m_nThreadless; }
    // Readable while ended jobs wait to be taken (for an event loop); -1 when none could be
    // made, and then only AwaitFinished tells.
    int WakeFd() const { return m_wakeFd; }

    static std::thread StartThread(std::function<void()> run);

private:
    void StartWaiting();
    void Run(size_t nTicket, const Job& job);
    // From any thread: the outcome is in, and the loop is woken to take it.
    void Finish(size_t nTicket, CReaderOutcome outcome);

    const size_t m_nLimit;
    const ThreadStarter m_startThread;
    const int m_wakeFd; // an eventfd
    size_t m_nNextTicket = 0;
    std::deque<std::pair<size_t, Job>> m_waiting;
    std::map<size_t, std::thread> m_running; // on the adding thread alone
    size_t m_nThreadless = 0; // ended for want of a thread, not taken yet; on the adding thread

    std::mutex m_mutex; // guards m_finished, which the jobs' threads fill
    std::condition_variable m_finishedChanged;
    std::vector<CFinished> m_finished;
};
