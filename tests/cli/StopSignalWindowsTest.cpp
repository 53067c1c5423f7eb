#include <chrono>
#include <csignal>
#include <thread>

#include <windows.h>

#include <gtest/gtest.h>

#include "cli/StopSignal.h"

namespace {
// Ctrl+C and Ctrl+Break as a console sends them, to every process on this test's own console.
class StopSignalWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        // Started with no console (by a service, say), the test makes one of its own.
        if (!GetConsoleWindow() && GetConsoleCP() == 0)
            ASSERT_TRUE(AllocConsole());
        ASSERT_TRUE(CreatePipe(&m_hRead, &m_hWrite, nullptr, 0));
    }
    void TearDown() override {
        CloseHandle(m_hRead);
        CloseHandle(m_hWrite);
    }

    // Sends the event to this console's processes after a while, within the work's wait or just
    // before it.
    static std::thread SendLater(DWORD nEvent) {
        return std::thread([nEvent] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(GenerateConsoleCtrlEvent(nEvent, 0));
        });
    }

    HANDLE m_hRead = nullptr;
    HANDLE m_hWrite = nullptr;
};

// The stop is taken, its number set and the wake raised, and a wait in the kernel on the
// thread that asked for it is cut short.
TEST_F(StopSignalWindowsTest, AStopIsTakenAndCutsTheWaitShort) {
    for (const auto& [nEvent, nSignal] :
         {std::pair{DWORD{CTRL_C_EVENT}, SIGINT}, std::pair{DWORD{CTRL_BREAK_EVENT}, SIGBREAK}}) {
        SCOPED_TRACE(nSignal);
        const CStopSignals stops;
        std::thread stop = SendLater(nEvent);
        BOOL bRead = TRUE;
        DWORD nError = 0;
        RunCutShortByStop([&] {
            char c;
            DWORD nRead = 0;
            bRead = ReadFile(m_hRead, &c, 1, &nRead, nullptr);
            nError = GetLastError();
        });
        stop.join();
        EXPECT_FALSE(bRead);
        EXPECT_EQ(nError, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
        EXPECT_EQ(stops.Number(), nSignal);
        EXPECT_TRUE(stops.Wake().AwaitRaised(std::chrono::seconds(5)));
    }
}

// A second stop ends the process as Ctrl+C does when no one takes it.
TEST_F(StopSignalWindowsTest, ASecondStopEndsTheProcess) {
    EXPECT_EXIT(
        {
            const CStopSignals stops;
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            while (stops.Number() == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::exit(0);
        },
        testing::ExitedWithCode(static_cast<int>(STATUS_CONTROL_C_EXIT)), "");
}
} // namespace
