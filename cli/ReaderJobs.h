#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "cli/LoopWake.h"
#include "cli/ReaderOutcome.h"

// hidraw has 64 minors, so no more readers are attached at once; a job waits for a turn only
// beside a job still running for a reader that has gone.
constexpr size_t CTL_READERS_AT_ONCE = 64;

// The work on readers, each job on a thread of its own while it runs, at most a limit at once;
// the others start in the order they were added as running ones end. A thread whose job has
// ended waits a little for the next one before it ends, so that readers set one after another
// reuse a few threads instead of making one each. A job that finds no such thread and whose
// thread cannot be made waits in the same way while another runs; with none running, its
// outcome is that failure. Jobs are told nothing of each other; their outcomes are taken on the
// thread that added them. Destruction waits for every job that has started.
class CReaderJobs {
public:
    using Job = std::function<CReaderOutcome()>;
    // Starts a thread that runs the function, or throws std::system_error as std::thread does.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;
    struct CFinished {
        size_t nTicket; // as Add returned it: 0, 1, 2 ... in the order added
        CReaderOutcome outcome;
    };
    // How long a thread whose job has ended waits for another.
    static constexpr std::chrono::milliseconds IDLE_THREAD_WAIT{500};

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
    // Raised while ended jobs wait to be taken, or a thread that has ended to be joined, by
    // TakeFinished (for an event loop); when it is not valid, only AwaitFinished tells.
    const CLoopWake& Wake() const { return m_wake; }

    static std::thread StartThread(std::function<void()> run);

private:
    using JobPointer = std::shared_ptr<const Job>;

    void StartWaiting();
    // A thread's life: the job it was made for, then each one handed to it, until none comes
    // within IDLE_THREAD_WAIT or the jobs go.
    void Work(size_t nTicket, JobPointer pJob);
    // From any thread: the outcome is in, and the loop is woken to take it. The caller holds
    // m_mutex.
    void FinishLocked(size_t nTicket, CReaderOutcome outcome);
    // Joins the threads that have ended. On the adding thread.
    void JoinEnded();

    const size_t m_nLimit;
    const ThreadStarter m_startThread;
    const CLoopWake m_wake;
    size_t m_nNextTicket = 0;
    std::deque<std::pair<size_t, Job>> m_waiting;
    std::set<size_t> m_running;         // handed to a thread; on the adding thread alone
    std::vector<std::thread> m_threads; // made and not joined; on the adding thread
    size_t m_nThreadless = 0; // ended for want of a thread, not taken yet; on the adding thread

    std::mutex m_mutex; // guards what follows, which the jobs' threads share
    std::condition_variable m_finishedChanged;
    std::condition_variable m_handedChanged;
    std::vector<CFinished> m_finished;
    std::deque<std::pair<size_t, JobPointer>> m_handed; // for a waiting thread to take
    size_t m_nIdle = 0;                                 // threads waiting for a job
    std::vector<std::thread::id> m_ended;               // threads at their end, to be joined
    bool m_bClosing = false;
};
