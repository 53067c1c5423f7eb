#include "bench/TaskStats.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "bench/ProbeReport.h"

namespace {
std::string TaskPath(pid_t tid, const char* pszFile) {
    return "/proc/self/task/" + std::to_string(tid) + "/" + pszFile;
}
} // namespace

std::vector<pid_t> ListTasks() {
    std::vector<pid_t> tasks;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        tasks.push_back(static_cast<pid_t>(std::atoi(entry.path().filename().c_str())));
    return tasks;
}

std::string TaskName(pid_t tid) {
    std::ifstream comm(TaskPath(tid, "comm"));
    std::string strName;
    std::getline(comm, strName);
    return strName;
}

bool SampleTask(pid_t tid, CTaskSample& sample) {
    std::ifstream status(TaskPath(tid, "status"));
    std::ifstream schedstat(TaskPath(tid, "schedstat"));
    if (!status || !schedstat)
        return false;
    bool bFound = false;
    for (std::string strLine; std::getline(status, strLine);) {
        std::istringstream fields(strLine);
        std::string strKey;
        if (fields >> strKey && strKey == "voluntary_ctxt_switches:")
            bFound = static_cast<bool>(fields >> sample.nWakeUps);
    }
    return bFound && static_cast<bool>(schedstat >> sample.nRunNs);
}

CTaskEndWatch::CTaskEndWatch(pid_t tid) : m_tid(tid) {
    m_thread = std::thread([this] {
        const std::string strPath = TaskPath(m_tid, "");
        while (!m_bStop) {
            if (access(strPath.c_str(), F_OK) != 0) {
                m_nEndedNs = MonotonicNs();
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
}

CTaskEndWatch::~CTaskEndWatch() {
    m_bStop = true;
    m_thread.join();
}

long long CTaskEndWatch::EndedAtNs(int timeoutMs) {
    const long long deadlineNs = MonotonicNs() + timeoutMs * 1000000LL;
    while (m_nEndedNs < 0 && MonotonicNs() < deadlineNs)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    return m_nEndedNs;
}
