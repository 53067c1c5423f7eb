#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/ReaderJobs.h"

namespace {
// Jobs that each hold until the test lets them go, and tell how many hold at once.
class ReaderJobsTest : public testing::Test {
protected:
    CReaderJobs::Job HeldJob(int nJob) {
        return [this, nJob] {
            std::unique_lock lock(m_mutex);
            m_nStarted.push_back(nJob);
            m_nMostAtOnce = std::max(m_nMostAtOnce, ++m_nHolding);
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_nReleased > nJob; });
            --m_nHolding;
            return CReaderOutcome(nJob, "job " + std::to_string(nJob));
        };
    }
    void Release(int nUpTo) {
        std::lock_guard lock(m_mutex);
        m_nReleased = nUpTo;
        m_changed.notify_all();
    }
    void AwaitStarted(size_t nCount) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_nStarted.size() >= nCount; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_nStarted;
    int m_nHolding = 0;
    int m_nMostAtOnce = 0;
    int m_nReleased = 0; // jobs below this number may end
};

// No more than the limit run at once; the others start in the order added as running ones end,
// and each outcome comes back with its ticket, in the order the jobs ended.
TEST_F(ReaderJobsTest, RunsAtMostTheLimitAtOnceAndTheRestInTurn) {
    CReaderJobs jobs(2);
    for (int nJob = 0; nJob < 5; ++nJob)
        EXPECT_EQ(jobs.Add(HeldJob(nJob)), static_cast<size_t>(nJob));
    AwaitStarted(2);
    EXPECT_EQ(jobs.Unfinished(), 5u);

    std::vector<size_t> ended;
    for (int nUpTo = 1; nUpTo <= 5; ++nUpTo) {
        Release(nUpTo);
        while (ended.size() < static_cast<size_t>(nUpTo)) {
            jobs.AwaitFinished();
            // The wake is raised once an outcome waits to be taken.
            EXPECT_TRUE(jobs.Wake().AwaitRaised(std::chrono::milliseconds(0)));
            for (CReaderJobs::CFinished& finished : jobs.TakeFinished()) {
                EXPECT_EQ(finished.outcome.nExitCode, static_cast<int>(finished.nTicket));
                ended.push_back(finished.nTicket);
            }
        }
        // The job that took the free place has begun before the next one may end.
        AwaitStarted(std::min<size_t>(nUpTo + 2, 5));
    }
    EXPECT_EQ(ended, (std::vector<size_t>{0, 1, 2, 3, 4}));
    // The first two start together, in either order; each of the rest when a place is freed.
    ASSERT_EQ(m_nStarted.size(), 5u);
    EXPECT_EQ(std::min(m_nStarted[0], m_nStarted[1]), 0);
    EXPECT_EQ(std::max(m_nStarted[0], m_nStarted[1]), 1);
    EXPECT_EQ(std::vector<int>(m_nStarted.begin() + 2, m_nStarted.end()),
              (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(m_nMostAtOnce, 2);
    EXPECT_EQ(jobs.Unfinished(), 0u);
    EXPECT_FALSE(jobs.Wake().AwaitRaised(std::chrono::milliseconds(0)));
}

// Jobs not started are dropped; those running are waited for when the jobs go.
TEST_F(ReaderJobsTest, DroppedJobsNeverStartAndRunningOnesAreWaitedFor) {
    {
        CReaderJobs jobs(1);
        jobs.Add(HeldJob(0));
        jobs.Add(HeldJob(1));
        AwaitStarted(1);
        jobs.DropWaiting();
        EXPECT_EQ(jobs.Unfinished(), 1u);
        Release(1);
    }
    EXPECT_EQ(m_nStarted, std::vector<int>{0});
    EXPECT_EQ(m_nHolding, 0);
}
// A thread whose job has ended takes the next one added, so that readers set one after another
// need no thread each; left without one, it ends, and the wake has it joined.
TEST_F(ReaderJobsTest, AThreadTakesTheNextJobAndEndsWhenNoneComes) {
    std::atomic<int> nMade = 0;
    std::atomic<int> nRunning = 0;
    CReaderJobs jobs(8, [&](std::function<void()> run) {
        ++nMade;
        ++nRunning;
        return std::thread([&nRunning, run = std::move(run)] {
            run();
            --nRunning;
        });
    });
    for (int nJob = 0; nJob < 3; ++nJob) {
        jobs.Add([nJob] { return CReaderOutcome(nJob, "job " + std::to_string(nJob)); });
        jobs.AwaitFinished();
        const std::vector<CReaderJobs::CFinished> finished = jobs.TakeFinished();
        ASSERT_EQ(finished.size(), 1u);
        EXPECT_EQ(finished.front().outcome.nExitCode, nJob);
    }
    EXPECT_EQ(nMade, 1);
    EXPECT_EQ(nRunning, 1);

    ASSERT_TRUE(jobs.Wake().AwaitRaised(std::chrono::seconds(10))) << "the idle thread did not end";
    EXPECT_TRUE(jobs.TakeFinished().empty());
    EXPECT_EQ(nRunning, 0);
    EXPECT_EQ(jobs.Unfinished(), 0u);
    // A job after that has a thread made for it.
    jobs.Add([] { return CReaderOutcome(0, "again"); });
    jobs.AwaitFinished();
    EXPECT_EQ(jobs.TakeFinished().size(), 1u);
    EXPECT_EQ(nMade, 2);
}

// A thread that cannot be made (EAGAIN: too many threads) never aborts: the job waits while
// another runs and starts once it has ended, or, with none running, ends with that failure.
TEST_F(ReaderJobsTest, AJobWhoseThreadCannotBeMadeWaitsOrFails) {
    const struct {
        const char* pszWhat;
        int nThreadsToMake; // threads made before every further one fails
        bool bHeldFirst;    // the first job holds until the test lets it go
        std::vector<int> nExitCodes;
    } cases[] = {
        {"one runs: the second waits for it", 1, true, {0, 1}},
        {"none runs", 0, false, {CTL_EXIT_IO_ERROR, CTL_EXIT_IO_ERROR}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszWhat);
        m_nStarted.clear();
        m_nReleased = 0;
        std::mutex threadsMutex;
        int nThreadsLeft = test.nThreadsToMake;
        CReaderJobs jobs(8, [&](std::function<void()> run) {
            std::lock_guard lock(threadsMutex);
            if (nThreadsLeft == 0)
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            --nThreadsLeft;
            return std::thread(std::move(run));
        });
        jobs.Add(HeldJob(0));
        if (test.bHeldFirst)
            AwaitStarted(1);
        jobs.Add(HeldJob(1));
        EXPECT_EQ(jobs.Unfinished(), 2u);
        // Once the first has ended, a thread can be made again.
        {
            std::lock_guard lock(threadsMutex);
            if (test.nThreadsToMake > 0)
                nThreadsLeft = 1;
        }
        Release(2);
        std::vector<int> nExitCodes(2, -1);
        std::vector<std::string> strMessages(2);
        while (jobs.Unfinished() > 0) {
            jobs.AwaitFinished();
            for (CReaderJobs::CFinished& finished : jobs.TakeFinished()) {
                nExitCodes[finished.nTicket] = finished.outcome.nExitCode;
                strMessages[finished.nTicket] = finished.outcome.strMessage;
            }
        }
        EXPECT_EQ(nExitCodes, test.nExitCodes);
        const std::string strNoThread =
            "no thread could be started for it: " +
            std::make_error_code(std::errc::resource_unavailable_try_again).message();
        for (size_t i = 0; i < nExitCodes.size(); ++i) {
            if (nExitCodes[i] == CTL_EXIT_IO_ERROR) {
                EXPECT_EQ(strMessages[i], strNoThread);
            }
        }
    }
}
} // namespace
