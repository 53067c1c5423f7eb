/*
 * Runs the emulated backend first through its own calls (attach, detach, watch, open by index or
 * path) and then, in the fixture's tests, through CHIDDevice, so that commands and reports take
 * the same calls a caller of the transport uses. Watch callbacks are queued, so a test has to run
 * processEvents before it looks at what they recorded. In the fixture one reader is attached and
 * opened before each test; commands go out on that connection, and the answers come back as input
 * reports that are read with a short timeout.
 */
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "device/EmulatedHidBackend.h"
#include "device/HIDDevice.h"
#include "device/HidStatus.h"
#include "device/ReaderIds.h"
#include "protocol/BaudRate.h"
#include "protocol/ReaderSettings.h"
#include "protocol/Reports.h"

namespace {
using namespace std::chrono_literals;

TEST(EmulatedHidBackendTest, CountsAndListsOnlyDevicesWithTheGivenIds) {
    EmulatedHidBackend backend;
    backend.AttachDevice(0x046D, 0xC077, "mouse");
    EXPECT_EQ(backend.GetNumHidDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID), 0u);
    const auto first = backend.AttachReader();
    const auto second = backend.AttachReader();
    EXPECT_EQ(backend.GetNumHidDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID), 2u);
    EXPECT_EQ(backend.GetNumHidDevices(0x046D, 0xC077), 1u);

    const auto readers = backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID);
    ASSERT_EQ(readers.size(), 2u);
    // Readers are listed in the order they were attached, and two of the same ids still get
    // different paths.
    EXPECT_EQ(readers[0].strPath, backend.Device(first).Info().strPath);
    EXPECT_NE(readers[0].strPath, readers[1].strPath);

    backend.Detach(first);
    EXPECT_EQ(backend.GetNumHidDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID), 1u);
    // The second reader has moved up to index 0, since an index is a place in the current filtered
    // list and not a fixed number of the device.
    EXPECT_EQ(backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID)[0].strPath,
              backend.Device(second).Info().strPath);
    std::unique_ptr<HidConnection> connection;
    // Index 1 named the second reader before the detach; with one reader left it is past the end,
    // and the failed open leaves the pointer null.
    EXPECT_EQ(backend.OpenDevice(1, TK318_VENDOR_ID, TK318_PRODUCT_ID, connection),
              HID_DEVICE_NOT_FOUND);
    EXPECT_EQ(connection, nullptr);
}

TEST(EmulatedHidBackendTest, PlugsReachTheWatchThroughTheEventLoopUntilItEnds) {
    EmulatedHidBackend backend;
    std::vector<bool> changes;
    backend.WatchDevices([&](bool bArrived) { changes.push_back(bArrived); });
    const auto reader = backend.AttachReader();
    backend.AttachDevice(0x1234, 0x5678, "keyboard");
    backend.Detach(reader);
    EXPECT_TRUE(changes.empty()); // queued, as a real notification
    QCoreApplication::processEvents();
    // The watch takes no ids, so the keyboard's arrival counts too: true for the reader, true for
    // the keyboard, false for the reader's removal, in the order they happened.
    EXPECT_EQ(changes, (std::vector<bool>{true, true, false}));

    // An empty callback ends the watch. The reader attached next would make a fourth entry if it
    // were still heard.
    backend.WatchDevices({});
    backend.AttachReader();
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.size(), 3u);
}

// A node that the device manager has not set up is listed but not heard of, and its settling is
// heard as an arrival each time, as udev's "add" and "change" are.
TEST(EmulatedHidBackendTest, AnUnsettledReaderIsHeardOfWhenItSettles) {
    EmulatedHidBackend backend;
    std::vector<std::pair<bool, std::string>> changes;
    backend.WatchDeviceNodes([&](bool bArrived, const std::string& strPath) {
        changes.emplace_back(bArrived, strPath);
    });
    const auto reader = backend.AttachUnsettledReader("SN-1", ReaderAnswer::Acknowledge);
    const std::string strPath = backend.Device(reader).Info().strPath;
    QCoreApplication::processEvents();
    EXPECT_TRUE(changes.empty());
    ASSERT_EQ(backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID).size(), 1u);
    EXPECT_FALSE(backend.IsDeviceNodeSettled(strPath));

    for (int nEvent = 1; nEvent <= 2; ++nEvent) {
        backend.SettleDevice(reader);
        QCoreApplication::processEvents();
        EXPECT_TRUE(backend.IsDeviceNodeSettled(strPath));
        // The vector holds nEvent equal entries: one after the first settling, two after the
        // second. Settling a node that is already settled is therefore still reported, with the
        // same path.
        EXPECT_EQ(changes, (std::vector<std::pair<bool, std::string>>(nEvent, {true, strPath})));
    }
    backend.WatchDeviceNodes({});
}

// Told for one device, its opens fail until told otherwise; the other devices' do not, and
// the device is described without an enumeration.
TEST(EmulatedHidBackendTest, OpensOfOneDeviceFailUntilToldOtherwise) {
    EmulatedHidBackend backend;
    const auto denied = backend.AttachReader();
    const auto other = backend.AttachReader();
    backend.FailOpens(denied, HID_DEVICE_PERMISSION_DENIED);
    const struct {
        EmulatedHidBackend::DeviceId id;
        // The denied reader comes twice to show that the failure is not used up by the first open;
        // the other reader then opens normally.
        uint8_t nStatus;
    } cases[] = {{denied, HID_DEVICE_PERMISSION_DENIED},
                 {denied, HID_DEVICE_PERMISSION_DENIED},
                 {other, HID_DEVICE_SUCCESS}};
    for (const auto& test : cases) {
        std::unique_ptr<HidConnection> connection;
        EXPECT_EQ(backend.OpenDevicePath(backend.Device(test.id).Info().strPath, TK318_VENDOR_ID,
                                         TK318_PRODUCT_ID, connection),
                  test.nStatus);
        EXPECT_EQ(connection != nullptr, test.nStatus == HID_DEVICE_SUCCESS);
    }
    // Setting the success status is what lifts the failure. The open by path below, which would
    // otherwise be denied, depends on it.
    backend.FailOpens(denied, HID_DEVICE_SUCCESS);
    CHIDDevice device(backend);
    EXPECT_EQ(device.OpenPath("emulated:0", TK318_VENDOR_ID, TK318_PRODUCT_ID, 0),
              HID_DEVICE_SUCCESS);

    const std::optional<HidDeviceInfo> info =
        backend.DescribeDevicePath("emulated:1", TK318_VENDOR_ID, TK318_PRODUCT_ID);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->strSerialNumber, "EMU1");
    // The path exists but the ids are another device's, so nothing is described; on the next line
    // the ids are right and the path is unknown.
    EXPECT_FALSE(backend.DescribeDevicePath("emulated:1", 0x046D, 0xC077));
    EXPECT_FALSE(backend.DescribeDevicePath("emulated:9", TK318_VENDOR_ID, TK318_PRODUCT_ID));
    // Covers the whole test: neither the opens by path nor the descriptions went through
    // EnumerateDevices.
    EXPECT_EQ(backend.EnumerationCount(), 0u);
}

// The reader's rules, seen through the transport.
class EmulatedReaderTest : public testing::Test {
protected:
    void SetUp() override {
        m_id = m_backend.AttachReader();
        // Tests that expect no report wait out this timeout, so it is kept at 20 ms. A failed
        // ASSERT in SetUp keeps the test's body from running on a closed device.
        m_backend.Device(m_id).SetReadTimeout(20ms);
        ASSERT_EQ(m_device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0), HID_DEVICE_SUCCESS);
    }
    // The answer to one configuration command, or nothing.
    std::optional<ReportBuffer> Configure() {
        // The result of the send is not looked at: a command that could not be sent shows up as a
        // missing answer.
        SendCommand(m_device, EncodeConfigCommand({}));
        return ReadReport(m_device);
    }
    // The next input report on this connection, or nothing within the read timeout.
    static std::optional<ReportBuffer> ReadReport(CHIDDevice& device) {
        ReportBuffer report{};
        uint32_t count = 0;
        // Any status but success becomes nullopt, so a timeout and a closed device look alike
        // here. A test that must tell them apart calls GetInputReport_Interrupt itself.
        if (device.GetInputReport_Interrupt(report.data(), 61, 1, &count) != HID_DEVICE_SUCCESS)
            return std::nullopt;
        return report;
    }

    // Must stay above m_device, which is constructed from it; members are destroyed in reverse
    // order, so the device also goes before its backend.
    EmulatedHidBackend m_backend;
    EmulatedHidBackend::DeviceId m_id = 0;
    CHIDDevice m_device{m_backend};
};

TEST_F(EmulatedReaderTest, AnswersAConfigurationCommandAsToldTo) {
    auto answer = Configure();
    ASSERT_TRUE(answer);
    EXPECT_EQ(CheckAcknowledgement(*answer), AckResult::Ok);
    EXPECT_EQ((*answer)[5], 0x00);

    m_backend.Device(m_id).SetAnswer(ReaderAnswer::Fail);
    answer = Configure();
    ASSERT_TRUE(answer);
    EXPECT_EQ(CheckAcknowledgement(*answer), AckResult::Failed);

    // The given bytes become the answer. With 0x07 in front, CheckAcknowledgement turns it down as
    // no data report, which is a different result from the reader's own failure answer.
    m_backend.Device(m_id).SetAnswer(ReaderAnswer::Custom, {0x07, 0x01});
    answer = Configure();
    ASSERT_TRUE(answer);
    EXPECT_EQ(CheckAcknowledgement(*answer), AckResult::NotDataReport);

    m_backend.Device(m_id).SetAnswer(ReaderAnswer::Silent);
    EXPECT_FALSE(Configure());
}

TEST_F(EmulatedReaderTest, EveryOpenConnectionGetsItsOwnCopyOfEachReport) {
    CHIDDevice second{m_backend};
    ASSERT_EQ(second.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0), HID_DEVICE_SUCCESS);
    // The answer to one connection's command reaches both, and so does an unasked report.
    ASSERT_TRUE(SendCommand(m_device, EncodeConfigCommand({})));
    // Queued after the command, so each connection has to deliver the acknowledgement first and
    // this report second.
    m_backend.Device(m_id).QueueInputReport({0x01, 0x06});
    for (CHIDDevice* pDevice : {&m_device, &second}) {
        const auto acknowledgement = ReadReport(*pDevice);
        const auto unasked = ReadReport(*pDevice);
        ASSERT_TRUE(acknowledgement && unasked);
        EXPECT_EQ(CheckAcknowledgement(*acknowledgement), AckResult::Ok);
        EXPECT_EQ((*unasked)[1], 0x06);
        // A third read finds nothing: each connection got exactly two reports, and reading on one
        // took none from the other.
        EXPECT_FALSE(ReadReport(*pDevice));
    }
}

TEST_F(EmulatedReaderTest, DropsReportsSentWhileNoConnectionIsOpen) {
    CEmulatedDevice& reader = m_backend.Device(m_id);
    m_device.Close();
    reader.QueueInputReport({0x01, 0x05});
    // The report is dropped when it is queued, not held for the next open, which is why the read
    // after reopening finds nothing.
    EXPECT_EQ(reader.PendingInputReports(), 0u);
    ASSERT_EQ(m_device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0), HID_DEVICE_SUCCESS);
    EXPECT_FALSE(ReadReport(m_device));

    // A closed connection's unread reports go with it; the open one keeps its own.
    CHIDDevice second{m_backend};
    ASSERT_EQ(second.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0), HID_DEVICE_SUCCESS);
    reader.QueueInputReport({0x01, 0x06});
    // Pending reports are counted per connection: one report with two connections open makes 2,
    // and closing one of them leaves 1.
    EXPECT_EQ(reader.PendingInputReports(), 2u);
    second.Close();
    EXPECT_EQ(reader.PendingInputReports(), 1u);
    const auto report = ReadReport(m_device);
    ASSERT_TRUE(report);
    EXPECT_EQ((*report)[1], 0x06);
}

TEST_F(EmulatedReaderTest, IgnoresOutputThatIsNoConfigurationCommand) {
    const std::vector<uint8_t> other{0xAA, 0x11, 0x00};
    EXPECT_TRUE(SendCommand(m_device, other));
    ReportBuffer answer{};
    uint32_t count = 0;
    // The status is checked directly because a timeout is the point: the write was accepted and
    // the reader simply had nothing to say.
    EXPECT_EQ(m_device.GetInputReport_Interrupt(answer.data(), 61, 1, &count),
              HID_DEVICE_TRANSFER_TIMEOUT);
    // Output that gets no answer is still recorded as written.
    EXPECT_EQ(m_backend.Device(m_id).WrittenReports().size(), 1u);
}

TEST_F(EmulatedReaderTest, KeepsItsBaudRateFromPowerOn) {
    ReportBuffer answer{};
    // The first byte picks the report to fetch, so it is set before the call, and it is still
    // there in the answer.
    answer[0] = 0xFE;
    ASSERT_EQ(m_device.GetInputReport_Control(answer.data(), 61), HID_DEVICE_SUCCESS);
    EXPECT_EQ(answer[0], 0xFE);
    // No rate has been set yet, so 2400 is what the reader starts with.
    EXPECT_EQ(DecodeBaudRateReport(answer), 2400u);

    ReportBuffer set = EncodeBaudRateReport(115200);
    ASSERT_EQ(m_device.SetOutputReport_Control(set.data(), 61), HID_DEVICE_SUCCESS);
    EXPECT_EQ(m_backend.Device(m_id).BaudRate(), 115200u);
    const auto written = m_backend.Device(m_id).WrittenReports();
    // Only the set is recorded; the control read before it left no entry.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].nChannel, CEmulatedDevice::Channel::Control);

    ReportBuffer unknown{};
    unknown[0] = 0x33;
    // A report number the reader does not know fails at once in both directions, rather than
    // timing out as an unanswered command does.
    EXPECT_EQ(m_device.GetInputReport_Control(unknown.data(), 61), HID_DEVICE_TRANSFER_FAILED);
    EXPECT_EQ(m_device.SetOutputReport_Control(unknown.data(), 61), HID_DEVICE_TRANSFER_FAILED);
}
} // namespace
