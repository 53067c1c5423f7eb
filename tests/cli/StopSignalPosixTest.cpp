#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/StopSignal.h"

namespace {
// The stops as tk318ctl takes them, sent to this test's own process.
class StopSignalTest : public testing::Test {
protected:
    void SetUp() override {
        pthread_sigmask(SIG_SETMASK, nullptr, &m_savedMask);
        ASSERT_EQ(pipe(m_fdsCutShort), 0);
        ASSERT_EQ(pipe(m_fdsLeftAlone), 0);
    }
    void TearDown() override {
        for (const int fd :
             {m_fdsCutShort[0], m_fdsCutShort[1], m_fdsLeftAlone[0], m_fdsLeftAlone[1]})
            close(fd);
        pthread_sigmask(SIG_SETMASK, &m_savedMask, nullptr);
    }

    sigset_t m_savedMask;
    int m_fdsCutShort[2] = {-1, -1};
    int m_fdsLeftAlone[2] = {-1, -1};
};

// A stop sets its number and the wake, cuts short the wait of the work that asked for it, and
// interrupts no other thread: a read elsewhere goes on and gets its byte.
TEST_F(StopSignalTest, AStopCutsShortOnlyTheWorkThatAsksForIt) {
    const CStopSignals stops;
    ssize_t nLeftAlone = 0;
    std::thread leftAlone([&] {
        char c;
        nLeftAlone = read(m_fdsLeftAlone[0], &c, 1);
    });
    std::thread stop([] {
        // Within the work's wait, or just before it: the wake is sent again until it ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        kill(getpid(), SIGTERM);
    });
    ssize_t nCutShort = 0;
    int nError = 0;
    RunCutShortByStop([&] {
        char c;
        nCutShort = read(m_fdsCutShort[0], &c, 1);
        nError = errno;
    });
    stop.join();
    EXPECT_EQ(nCutShort, -1);
    EXPECT_EQ(nError, EINTR);
    EXPECT_EQ(stops.Number(), SIGTERM);
    EXPECT_TRUE(stops.Wake().AwaitRaised(std::chrono::seconds(5)));

    // The other read still waits, unharmed, for the byte it is given now.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(nLeftAlone, 0);
    ASSERT_EQ(write(m_fdsLeftAlone[1], "x", 1), 1);
    leftAlone.join();
    EXPECT_EQ(nLeftAlone, 1);
}

// A second stop ends the process as the signal does when it is not taken.
TEST_F(StopSignalTest, ASecondStopEndsTheProcessAsTheSignalWould) {
    // Forked, not started again: a cross build runs the tests through an emulator, which a
    // re-executed test program would not go through.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            const CStopSignals stops;
            kill(getpid(), SIGINT);
            while (stops.Number() == 0)
                std::this_thread::yield();
            kill(getpid(), SIGINT);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::exit(0);
        },
        testing::KilledBySignal(SIGINT), "");
}
} // namespace
