#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// One thread of this process as the kernel counts it (/proc/self/task/<tid>).
struct CTaskSample {
    uint64_t nWakeUps = 0; // voluntary context switches: each one a sleep that ended
    uint64_t nRunNs = 0;   // time on a CPU
};

std::vector<pid_t> ListTasks();
std::string TaskName(pid_t tid);
bool SampleTask(pid_t tid, CTaskSample& sample);

// Notes, from a thread of its own, the moment a thread of this process has ended: its task
// leaves /proc as it exits, before anyone joins it. Polled every 100 microseconds.
class CTaskEndWatch {
public:
    explicit CTaskEndWatch(pid_t tid);
    ~CTaskEndWatch();
    CTaskEndWatch(const CTaskEndWatch&) = delete;
    CTaskEndWatch& operator=(const CTaskEndWatch&) = delete;

    // Waits until the thread has ended (at most timeoutMs); its CLOCK_MONOTONIC time, or -1.
    long long EndedAtNs(int timeoutMs);

private:
    const pid_t m_tid;
    std::atomic<long long> m_nEndedNs{-1};
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
