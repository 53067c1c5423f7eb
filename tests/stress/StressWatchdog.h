#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Ends the process when one stage of a stress run takes longer than its limit. A hang blocks
// the GUI thread, so no timer of the event loop could notice it: the watch has its own thread.
class CStressWatchdog {
public:
    explicit CStressWatchdog(std::chrono::seconds limit);
    ~CStressWatchdog();
    CStressWatchdog(const CStressWatchdog&) = delete;
    CStressWatchdog& operator=(const CStressWatchdog&) = delete;

    // A new stage begins, with the whole limit before it; the name is printed on a hang.
    void Kick(std::string strStage);

private:
    void Watch();

    const std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_strStage;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_bStopping = false;
    std::thread m_thread;
};
