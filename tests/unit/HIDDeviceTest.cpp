/*
 * Exercises the device class that callers use for interrupt and control transfers, with an
 * emulated reader behind it. The fixture attaches the reader but leaves opening to each test,
 * since the status of a closed device is itself under test. Tests then shape the emulated reader,
 * by its timeout, queued reports, failures or removal, and check the status and byte count that
 * come back. Where a wait matters, they also measure time, with upper bounds far above the
 * expected wait so that a busy machine does not fail them. Several tests use a second thread to
 * write, unplug or wake while a read is pending.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

#include "device/EmulatedHidBackend.h"
#include "device/HIDDevice.h"
#include "device/HidStatus.h"
#include "device/ReaderIds.h"
#include "protocol/BaudRate.h"
#include "protocol/ReaderSettings.h"
#include "protocol/Reports.h"

namespace {
using namespace std::chrono_literals;

class HIDDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        m_id = m_backend.AttachReader();
        // Bounds reads that pass no wait of their own; tests that need a longer one override it.
        Reader().SetReadTimeout(20ms);
    }
    // Looks the reader up by id on each call, so it is meant for use while that reader is
    // attached.
    CEmulatedDevice& Reader() { return m_backend.Device(m_id); }
    uint8_t Open() { return m_device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0); }
    // Drops the byte count; tests that care about it call the device directly.
    uint8_t Read(ReportBuffer& buffer) {
        uint32_t count = 0;
        return m_device.GetInputReport_Interrupt(buffer.data(), buffer.size(), 1, &count);
    }

    // Must stay above the device, which holds on to the backend and has to be destroyed first.
    EmulatedHidBackend m_backend;
    EmulatedHidBackend::DeviceId m_id = 0;
    CHIDDevice m_device{m_backend};
};

// The report length is 0 until a device is open. The refused second open does not reach the
// backend's count, which ends at 2 for the two that succeeded.
TEST_F(HIDDeviceTest, OpensClosesAndReopens) {
    EXPECT_EQ(m_device.GetInputReportBufferLength(), 0);
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS);
    EXPECT_EQ(m_device.GetInputReportBufferLength(), 61);
    EXPECT_EQ(Open(), HID_DEVICE_ALREADY_OPENED);
    EXPECT_EQ(m_device.Close(), HID_DEVICE_SUCCESS);
    EXPECT_EQ(m_device.Close(), HID_DEVICE_SUCCESS); // closing twice does nothing
    EXPECT_EQ(Open(), HID_DEVICE_SUCCESS);
    EXPECT_EQ(m_backend.OpenCount(), 2u);
}

TEST_F(HIDDeviceTest, EveryTransferOnAClosedDeviceSaysNotOpen) {
    ReportBuffer buffer{};
    // Starts at 7 so that the 0 checked below proves the failed read cleared it.
    uint32_t count = 7;
    EXPECT_EQ(m_device.GetInputReport_Interrupt(buffer.data(), 61, 1, &count),
              HID_DEVICE_NOT_OPENED);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(m_device.SetOutputReport_Interrupt(buffer.data(), 61), HID_DEVICE_NOT_OPENED);
    EXPECT_EQ(m_device.GetInputReport_Control(buffer.data(), 61), HID_DEVICE_NOT_OPENED);
    EXPECT_EQ(m_device.SetOutputReport_Control(buffer.data(), 61), HID_DEVICE_NOT_OPENED);
}

TEST_F(HIDDeviceTest, NullOrShortBuffersAreRefused) {
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS);
    ReportBuffer buffer{};
    uint32_t count = 0;
    EXPECT_EQ(m_device.GetInputReport_Interrupt(nullptr, 61, 1, &count),
              HID_DEVICE_INVALID_BUFFER_SIZE);
    // 60 is one byte short of the reader's 61-byte report.
    EXPECT_EQ(m_device.GetInputReport_Interrupt(buffer.data(), 60, 1, &count),
              HID_DEVICE_INVALID_BUFFER_SIZE);
    // The same 61 bytes that do for a third argument of 1 are refused for 2.
    EXPECT_EQ(m_device.GetInputReport_Interrupt(buffer.data(), 61, 2, &count),
              HID_DEVICE_INVALID_BUFFER_SIZE);
    EXPECT_EQ(m_device.SetOutputReport_Interrupt(nullptr, 61), HID_DEVICE_INVALID_BUFFER_SIZE);
    EXPECT_EQ(m_device.GetInputReport_Control(nullptr, 61), HID_DEVICE_INVALID_BUFFER_SIZE);
    EXPECT_EQ(m_device.SetOutputReport_Control(buffer.data(), 0), HID_DEVICE_INVALID_BUFFER_SIZE);
    EXPECT_EQ(m_device.SetOutputReport_Interrupt(buffer.data(), 10),
              HID_DEVICE_INVALID_BUFFER_SIZE);
}

TEST_F(HIDDeviceTest, ReadWithoutReportTimesOutWithinItsBound) {
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS);
    ReportBuffer buffer{};
    // The fixture's timeout is 20 ms; the one-second limit only shows that the read does end.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(buffer), HID_DEVICE_TRANSFER_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// One thread waits in reads while another writes commands and makes control transfers,
// as the dialog's reader thread and its own thread do.
TEST_F(HIDDeviceTest, ReadsOnOneThreadWhileAnotherWritesAndTransfers) {
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS);
    constexpr int kCommands = 50;
    // Both variables are shared between the threads, so they are atomic. Checks inside the loop
    // below run on the main thread, and the reader thread only counts.
    std::atomic<int> acknowledged = 0;
    std::atomic<bool> bWriting = true;
    std::thread reader([&] {
        ReportBuffer buffer{};
        // Keeps reading after the writer has finished until all 50 acknowledgements are in. If one
        // is lost, the first read without a good acknowledgement ends the loop, and the count
        // check fails instead of the test hanging.
        while (bWriting || acknowledged < kCommands) {
            if (Read(buffer) == HID_DEVICE_SUCCESS && CheckAcknowledgement(buffer) == AckResult::Ok)
                ++acknowledged;
            else if (!bWriting)
                break;
        }
    });
    const ConfigCommand command = EncodeConfigCommand({});
    for (int i = 0; i < kCommands; ++i) {
        EXPECT_TRUE(SendCommand(m_device, command));
        // The rate changes each round, from 9600 to 9649, so an answer left from an earlier round
        // would not match.
        ReportBuffer baud = EncodeBaudRateReport(9600 + i);
        EXPECT_EQ(m_device.SetOutputReport_Control(baud.data(), baud.size()), HID_DEVICE_SUCCESS);
        ReportBuffer answer{};
        answer[0] = 0xFE;
        EXPECT_EQ(m_device.GetInputReport_Control(answer.data(), answer.size()),
                  HID_DEVICE_SUCCESS);
        EXPECT_EQ(DecodeBaudRateReport(answer), uint32_t(9600 + i));
    }
    // Must be cleared before the join, because the reader thread loops for as long as it is set.
    bWriting = false;
    reader.join();
    EXPECT_EQ(acknowledged, kCommands);
}

TEST_F(HIDDeviceTest, AfterTheDeviceWentAwayEveryTransferFailsAtOnce) {
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS);
    // Far longer than the five-second limit below, so a read that merely ran into its timeout
    // could not pass for one ended by the unplug.
    Reader().SetReadTimeout(10s);
    std::thread unplug([&] {
        // Gives the main thread time to enter its read before the reader goes.
        std::this_thread::sleep_for(20ms);
        m_backend.Detach(m_id);
    });
    ReportBuffer buffer{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(buffer), HID_DEVICE_GONE); // the pending read ends with the unplug
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    unplug.join();
    EXPECT_EQ(m_device.SetOutputReport_Interrupt(buffer.data(), 61), HID_DEVICE_GONE);
    EXPECT_EQ(m_device.GetInputReport_Control(buffer.data(), 61), HID_DEVICE_GONE);
    // Closing still succeeds after the device has gone, and it is needed: without it the open
    // below would report an already opened device.
    EXPECT_EQ(m_device.Close(), HID_DEVICE_SUCCESS);
    EXPECT_EQ(Open(), HID_DEVICE_NOT_FOUND);
}

TEST_F(HIDDeviceTest, OpensByPathOnlyTheDeviceStillThere) {
    const EmulatedHidBackend::DeviceId second = m_backend.AttachReader();
    // Attached, but with other ids. Its path exists, so refusing it shows that opening by path
    // checks the ids too.
    const EmulatedHidBackend::DeviceId other = m_backend.AttachDevice(0x046D, 0xC52B, "a mouse");
    m_backend.Detach(m_id);
    const std::string strOther = m_backend.Device(other).Info().strPath;
    for (const std::string& strPath : {std::string("emulated:0"), strOther, std::string("")})
        EXPECT_EQ(m_device.OpenPath(strPath, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0),
                  HID_DEVICE_NOT_FOUND)
            << strPath;
    ASSERT_EQ(m_device.OpenPath(m_backend.Device(second).Info().strPath, TK318_VENDOR_ID,
                                TK318_PRODUCT_ID, 0),
              HID_DEVICE_SUCCESS);
    // An open device refuses a further open by path, as it does by index.
    EXPECT_EQ(m_device.OpenPath("emulated:1", TK318_VENDOR_ID, TK318_PRODUCT_ID, 0),
              HID_DEVICE_ALREADY_OPENED);
    ReportBuffer report = BuildOutputReport(EncodeConfigCommand({}));
    EXPECT_EQ(m_device.SetOutputReport_Interrupt(report.data(), report.size()), HID_DEVICE_SUCCESS);
    // The report landed on the second reader, so the path chose the device and not merely the
    // first match.
    EXPECT_EQ(m_backend.Device(second).WrittenReports().size(), 1u);
}

TEST_F(HIDDeviceTest, ReadsTellHowLongTheReportWas) {
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS);
    // Has room for the longest report tried, 300 bytes, which is well over the usual 61.
    std::vector<uint8_t> buffer(HID_MAX_REPORT_SIZE);
    // Each report is filled with 0x77 after its id, and the count tells where it ends in the
    // larger buffer.
    for (const size_t nLength : {size_t{1}, size_t{61}, size_t{300}}) {
        SCOPED_TRACE(nLength);
        std::vector<uint8_t> report(nLength, 0x77);
        report[0] = 0x01;
        Reader().QueueInputReport(report);
        uint32_t count = 0;
        ASSERT_EQ(m_device.GetInputReport_Interrupt(buffer.data(), buffer.size(), 1, &count),
                  HID_DEVICE_SUCCESS);
        ASSERT_EQ(count, nLength);
        EXPECT_TRUE(std::equal(report.begin(), report.end(), buffer.begin()));
    }

    ReportBuffer answer{};
    answer[0] = 0xFE;
    uint32_t count = 0;
    EXPECT_EQ(m_device.GetInputReport_Control(answer.data(), answer.size(), &count),
              HID_DEVICE_SUCCESS);
    EXPECT_EQ(count, 61u);
    // A short control answer is still a success, so callers must look at the count, here 3, before
    // using the bytes.
    Reader().SetBaudRateAnswer(std::vector<uint8_t>{0xFE, 0x00, 0x25});
    EXPECT_EQ(m_device.GetInputReport_Control(answer.data(), answer.size(), &count),
              HID_DEVICE_SUCCESS);
    EXPECT_EQ(count, 3u);
}

TEST_F(HIDDeviceTest, AReadWaitsTheTimeItIsGiven) {
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS);
    // The wait passed to the read must win over this one: 30 ms, not ten seconds.
    Reader().SetReadTimeout(10s);
    ReportBuffer buffer{};
    uint32_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_device.GetInputReport_Interrupt(buffer.data(), buffer.size(), 1, &count, 30ms),
              HID_DEVICE_TRANSFER_TIMEOUT);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 30ms);
    EXPECT_LT(elapsed, 1s);
}

// A wake ends a read with the timeout status, so the status alone does not tell the two apart.
TEST_F(HIDDeviceTest, AWakeEndsOneReadPendingOrToBeginAndLetsAReportGoFirst) {
    EXPECT_FALSE(m_device.CanWakeRead());
    m_device.WakeRead(); // not open: nothing
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS);
    ASSERT_TRUE(m_device.CanWakeRead());
    ReportBuffer buffer{};
    uint32_t count = 0;
    const auto ReadFor = [&](std::chrono::milliseconds wait) {
        return m_device.GetInputReport_Interrupt(buffer.data(), buffer.size(), 1, &count, wait);
    };
    // Returns the time since its previous call and restarts the clock. The lambda is mutable
    // because it keeps the start time itself; calls that ignore the result only restart it.
    auto Elapsed = [start = std::chrono::steady_clock::now()]() mutable {
        const auto now = std::chrono::steady_clock::now();
        return now - std::exchange(start, now);
    };

    // A read with no end to its wait, woken while it waits. The clock starts before the
    // waker, so the wake cannot come sooner than 30 ms after it.
    Elapsed();
    std::thread wake([&] {
        std::this_thread::sleep_for(30ms);
        m_device.WakeRead();
    });
    EXPECT_EQ(ReadFor(HID_WAIT_FOREVER), HID_DEVICE_TRANSFER_TIMEOUT);
    EXPECT_GE(Elapsed(), 30ms);
    wake.join();

    // Woken twice before it begins: the next read ends at once, and the one after waits.
    m_device.WakeRead();
    // Wakes do not add up: if two were kept, the 30 ms read below would end early as well.
    m_device.WakeRead();
    Elapsed();
    EXPECT_EQ(ReadFor(HID_WAIT_FOREVER), HID_DEVICE_TRANSFER_TIMEOUT);
    EXPECT_LT(Elapsed(), 1s);
    EXPECT_EQ(ReadFor(30ms), HID_DEVICE_TRANSFER_TIMEOUT);
    EXPECT_GE(Elapsed(), 30ms);

    // A report already there comes first; the wake stays for the read after it.
    Reader().QueueInputReport({0x01, 0x03, 0xAA, 0x10, 0x00});
    m_device.WakeRead();
    EXPECT_EQ(ReadFor(HID_WAIT_FOREVER), HID_DEVICE_SUCCESS);
    EXPECT_EQ(buffer[2], 0xAA);
    Elapsed();
    EXPECT_EQ(ReadFor(HID_WAIT_FOREVER), HID_DEVICE_TRANSFER_TIMEOUT);
    EXPECT_LT(Elapsed(), 1s);
}

TEST_F(HIDDeviceTest, InjectedFailuresComeBackAsStatuses) {
    // Applies to one open only and leaves the device closed, so the retry can succeed.
    m_backend.FailNextOpen(HID_DEVICE_PERMISSION_DENIED);
    EXPECT_EQ(Open(), HID_DEVICE_PERMISSION_DENIED);
    EXPECT_FALSE(m_device.IsOpened());
    ASSERT_EQ(Open(), HID_DEVICE_SUCCESS); // only the next open fails

    ReportBuffer buffer = BuildOutputReport(EncodeConfigCommand({}));
    // Writes, control transfers and reads each have their own switch, turned on one after the
    // other; none is turned off again.
    Reader().SetFailWrites(true);
    EXPECT_EQ(m_device.SetOutputReport_Interrupt(buffer.data(), 61), HID_DEVICE_TRANSFER_FAILED);
    Reader().SetFailControlTransfers(true);
    EXPECT_EQ(m_device.GetInputReport_Control(buffer.data(), 61), HID_DEVICE_TRANSFER_FAILED);
    Reader().SetFailReads(true);
    // A report is waiting, so the failure below comes from the switch and not from an empty queue.
    Reader().QueueInputReport({0x01, 0x03, 0xAA, 0x10, 0x00});
    EXPECT_EQ(Read(buffer), HID_DEVICE_TRANSFER_FAILED);
}
} // namespace
