#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "device/HidStatus.h"
#include "device/WindowsHidConnection.h"

namespace {
constexpr uint16_t INPUT_LENGTH = 64;
constexpr uint16_t OUTPUT_LENGTH = 61;

// The connection on a message pipe, which keeps reports apart as a HID device does: the test
// holds the device's end, and the connection the other, opened for overlapped I/O as a
// device's handle is.
class WindowsHidConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> s_nPipes{0};
        const std::wstring strName = L"\\\\.\\pipe\\tk318-connection-test-" +
                                     std::to_wstring(GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(s_nPipes++);
        m_hDevice = CreateNamedPipeW(strName.c_str(), PIPE_ACCESS_DUPLEX,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096,
                                     4096, 0, nullptr);
        ASSERT_NE(m_hDevice, INVALID_HANDLE_VALUE);
        const HANDLE hOurs = CreateFileW(strName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        ASSERT_NE(hOurs, INVALID_HANDLE_VALUE);
        ASSERT_FALSE(ConnectNamedPipe(m_hDevice, nullptr));
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
        HidDeviceInfo opened;
        opened.strPortPath = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)";
        opened.strSerialNumber = "TK318-1";
        m_pConnection =
            std::make_unique<CWindowsHidConnection>(hOurs, INPUT_LENGTH, OUTPUT_LENGTH, opened);
    }
    void TearDown() override {
        m_pConnection.reset();
        if (m_hDevice != INVALID_HANDLE_VALUE)
            CloseHandle(m_hDevice);
    }

    // The device sends a report whose first byte is nFirst.
    void SendReport(uint8_t nFirst) {
        std::vector<uint8_t> abReport(INPUT_LENGTH, 0x5A);
        abReport[0] = nFirst;
        DWORD nWritten = 0;
        ASSERT_TRUE(WriteFile(m_hDevice, abReport.data(), INPUT_LENGTH, &nWritten, nullptr));
    }

    // A read with this wait: its status, and the report's first byte, or -1 without one.
    std::pair<uint8_t, int> Read(std::chrono::milliseconds wait) {
        uint8_t abBuffer[INPUT_LENGTH] = {};
        uint32_t nRead = 0;
        const uint8_t nStatus =
            m_pConnection->ReadInputReport(abBuffer, sizeof abBuffer, &nRead, wait);
        if (nStatus != HID_DEVICE_SUCCESS)
            return {nStatus, -1};
        EXPECT_EQ(nRead, INPUT_LENGTH);
        EXPECT_EQ(abBuffer[INPUT_LENGTH - 1], 0x5A);
        return {nStatus, abBuffer[0]};
    }

    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
    std::unique_ptr<CWindowsHidConnection> m_pConnection;
};

const std::pair<uint8_t, int> TIMED_OUT{HID_DEVICE_TRANSFER_TIMEOUT, -1};
constexpr std::chrono::milliseconds SHORT_WAIT(20);

TEST_F(WindowsHidConnectionTest, ReadsEveryReportOnceAcrossTimeouts) {
    EXPECT_EQ(m_pConnection->InputReportLength(), INPUT_LENGTH);
    EXPECT_EQ(m_pConnection->PortPath(), "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)");
    EXPECT_EQ(m_pConnection->SerialNumber(), "TK318-1");
    SendReport(1);
    EXPECT_EQ(Read(std::chrono::milliseconds(0)), std::make_pair(HID_DEVICE_SUCCESS, 1));
    // A read that times out stays pending: the report that comes next is the next read's.
    EXPECT_EQ(Read(SHORT_WAIT), TIMED_OUT);
    EXPECT_EQ(Read(std::chrono::milliseconds(0)), TIMED_OUT);
    SendReport(2);
    SendReport(3);
    EXPECT_EQ(Read(HID_WAIT_FOREVER), std::make_pair(HID_DEVICE_SUCCESS, 2));
    EXPECT_EQ(Read(HID_WAIT_FOREVER), std::make_pair(HID_DEVICE_SUCCESS, 3));
}

TEST_F(WindowsHidConnectionTest, AWakeEndsOneReadAndWaitsForItWhenNoneIsPending) {
    ASSERT_TRUE(m_pConnection->CanWakeRead());
    // A read waiting with no end, woken from another thread.
    std::thread waker([this] {
        Sleep(50);
        m_pConnection->WakeRead();
    });
    EXPECT_EQ(Read(HID_WAIT_FOREVER), TIMED_OUT);
    waker.join();
    // Wakes before a read: taken by the first read, as one.
    m_pConnection->WakeRead();
    m_pConnection->WakeRead();
    EXPECT_EQ(Read(HID_WAIT_FOREVER), TIMED_OUT);
    SendReport(4);
    EXPECT_EQ(Read(HID_WAIT_FOREVER), std::make_pair(HID_DEVICE_SUCCESS, 4));
    // A report that is there wins; the wake is the next read's.
    SendReport(5);
    m_pConnection->WakeRead();
    EXPECT_EQ(Read(HID_WAIT_FOREVER), std::make_pair(HID_DEVICE_SUCCESS, 5));
    EXPECT_EQ(Read(HID_WAIT_FOREVER), TIMED_OUT);
}

TEST_F(WindowsHidConnectionTest, WritesReportsOfTheOutputLength) {
    const uint8_t abCommand[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(m_pConnection->WriteOutputReport(abCommand, sizeof abCommand), HID_DEVICE_SUCCESS);
    std::vector<uint8_t> abSeen(4096);
    DWORD nSeen = 0;
    ASSERT_TRUE(
        ReadFile(m_hDevice, abSeen.data(), static_cast<DWORD>(abSeen.size()), &nSeen, nullptr));
    abSeen.resize(nSeen);
    std::vector<uint8_t> abExpected(OUTPUT_LENGTH, 0);
    std::copy(std::begin(abCommand), std::end(abCommand), abExpected.begin());
    EXPECT_EQ(abSeen, abExpected);
    // Longer than the device's reports, or empty: not sent.
    const std::vector<uint8_t> abLong(OUTPUT_LENGTH + 1, 0x01);
    EXPECT_EQ(m_pConnection->WriteOutputReport(abLong.data(), OUTPUT_LENGTH + 1),
              HID_DEVICE_TRANSFER_FAILED);
    EXPECT_EQ(m_pConnection->WriteOutputReport(abCommand, 0), HID_DEVICE_TRANSFER_FAILED);
}

// A device that goes while a read waits, or before one starts, ends it as gone, and no write
// reaches it; a connection with a read pending closes.
TEST_F(WindowsHidConnectionTest, ADeviceThatGoesEndsTheRead) {
    for (const bool bPending : {true, false}) {
        SCOPED_TRACE(bPending);
        SetUp();
        if (bPending) {
            EXPECT_EQ(Read(SHORT_WAIT), TIMED_OUT);
        }
        CloseHandle(m_hDevice);
        m_hDevice = INVALID_HANDLE_VALUE;
        EXPECT_EQ(Read(HID_WAIT_FOREVER).first, HID_DEVICE_GONE);
        const uint8_t abCommand[] = {0x01};
        EXPECT_NE(m_pConnection->WriteOutputReport(abCommand, 1), HID_DEVICE_SUCCESS);
    }
    SetUp();
    EXPECT_EQ(Read(SHORT_WAIT), TIMED_OUT);
}
} // namespace
