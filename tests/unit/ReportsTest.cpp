/*
 * Checks how a command is cut into 61-byte output reports and how an acknowledgement is judged.
 * The sending tests run SendCommand through a CHIDDevice opened on an emulated backend and compare
 * what the backend recorded with reports built by hand. The other tests call the report functions
 * directly on byte vectors.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "device/EmulatedHidBackend.h"
#include "device/HIDDevice.h"
#include "device/HidStatus.h"
#include "device/ReaderIds.h"
#include "protocol/ReaderSettings.h"
#include "protocol/Reports.h"

namespace {
// Gives 1, 2, 3 and so on, so that a lost, repeated or moved byte shows. Values would wrap to 0
// after 255, beyond the lengths used here.
std::vector<uint8_t> Counting(size_t length) {
    std::vector<uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    return bytes;
}

// A reader on the emulator, opened, that records what is written to it.
class SendCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // The reader is attached first because Open then has to find it at index 0.
        m_id = m_backend.AttachReader();
        m_backend.Device(m_id).SetAnswer(ReaderAnswer::Silent);
        ASSERT_EQ(m_device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0), HID_DEVICE_SUCCESS);
    }
    std::vector<std::vector<uint8_t>> Written() {
        std::vector<std::vector<uint8_t>> reports;
        for (const auto& report : m_backend.Device(m_id).WrittenReports())
            reports.push_back(report.abBytes);
        return reports;
    }

    // Declared before m_device, which is constructed from it; destruction runs in reverse, so the
    // device goes first.
    EmulatedHidBackend m_backend;
    EmulatedHidBackend::DeviceId m_id = 0;
    CHIDDevice m_device{m_backend};
};

TEST_F(SendCommandTest, DefaultCommandIsOneReportPaddedWithZeros) {
    const ConfigCommand command = EncodeConfigCommand({});
    ASSERT_TRUE(SendCommand(m_device, command));

    // 0x02 is the report id and 0x11 the payload length, 17; the command follows, and zeros fill
    // the report.
    std::vector<uint8_t> expected{0x02, 0x11, 0xAA, 0x10, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    expected.resize(61, 0x00);
    EXPECT_EQ(Written(), std::vector<std::vector<uint8_t>>{expected});
}

// The chunks are the payload lengths of the expected reports in order and must add up to length,
// as 58 + 58 + 1 = 117.
struct FramingCase {
    size_t length;
    std::vector<size_t> chunks;
};

class FramingTest : public SendCommandTest, public testing::WithParamInterface<FramingCase> {};

TEST_P(FramingTest, CutsIntoConsecutiveReportsOfAtMost58Bytes) {
    const std::vector<uint8_t> payload = Counting(GetParam().length);
    ASSERT_TRUE(SendCommand(m_device, payload));

    const auto reports = Written();
    // Has to end the test on a mismatch, since the loop below indexes chunks by report number.
    ASSERT_EQ(reports.size(), GetParam().chunks.size());
    size_t offset = 0;
    for (size_t i = 0; i < reports.size(); ++i) {
        const size_t chunk = GetParam().chunks[i];
        std::vector<uint8_t> expected{0x02, static_cast<uint8_t>(chunk)};
        // For length 117 the third report starts at offset 116 and is 02 01 75, then zeros.
        expected.insert(expected.end(), payload.begin() + offset, payload.begin() + offset + chunk);
        expected.resize(61, 0x00);
        EXPECT_EQ(reports[i], expected) << "report " << i;
        offset += chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, FramingTest,
                         testing::Values(FramingCase{1, {1}}, FramingCase{58, {58}},
                                         FramingCase{59, {58, 1}}, FramingCase{116, {58, 58}},
                                         FramingCase{117, {58, 58, 1}}));

TEST_F(SendCommandTest, FailedWriteDoesNotStopLaterReportsButIsReported) {
    m_backend.Device(m_id).SetFailWrites(true);
    EXPECT_FALSE(SendCommand(m_device, Counting(117)));
    // The same open device must send again once writes work, so one failure may not stick.
    m_backend.Device(m_id).SetFailWrites(false);
    EXPECT_TRUE(SendCommand(m_device, Counting(3)));
}

TEST_F(SendCommandTest, NothingToSendWritesNothingAndIsNoSuccess) {
    EXPECT_FALSE(SendCommand(m_device, {}));
    EXPECT_TRUE(Written().empty());
}

TEST_F(SendCommandTest, DeviceNotOpenIsNoSuccess) {
    m_device.Close();
    EXPECT_FALSE(SendCommand(m_device, Counting(17)));
}

// A refused chunk leaves the id alone, with a length byte of 0. A full chunk of 58 occupies bytes
// 2 to 59, so byte 60 stays zero.
TEST(BuildOutputReportTest, ChunkOutsideOneTo58GivesAnEmptyReport) {
    ReportBuffer empty{};
    empty[0] = 0x02;
    EXPECT_EQ(BuildOutputReport({}), empty);
    EXPECT_EQ(BuildOutputReport(Counting(59)), empty);
    EXPECT_EQ(BuildOutputReport(Counting(58))[60], 0x00);
}

struct AckCase {
    std::vector<uint8_t> report;
    AckResult expected;
};

class CheckAcknowledgementTest : public testing::TestWithParam<AckCase> {};

TEST_P(CheckAcknowledgementTest, JudgesBytesZeroToFour) {
    EXPECT_EQ(CheckAcknowledgement(GetParam().report), GetParam().expected);
}

// A first byte other than 0x01, or none, gives NotDataReport. After 0x01, a wrong or missing byte
// among the next four gives Failed.
INSTANTIATE_TEST_SUITE_P(
    Reports, CheckAcknowledgementTest,
    testing::Values(AckCase{{0x01, 0x03, 0xAA, 0x10, 0x00}, AckResult::Ok},
                    AckCase{{0x01, 0x03, 0xAA, 0x10, 0x00, 0xDE, 0xAD}, AckResult::Ok},
                    AckCase{{0x02, 0x03, 0xAA, 0x10, 0x00}, AckResult::NotDataReport},
                    AckCase{{0xFE, 0x00}, AckResult::NotDataReport},
                    AckCase{{}, AckResult::NotDataReport},
                    AckCase{{0x01, 0x04, 0xAA, 0x10, 0x00}, AckResult::Failed},
                    AckCase{{0x01, 0x03, 0xAB, 0x10, 0x00}, AckResult::Failed},
                    AckCase{{0x01, 0x03, 0xAA, 0x11, 0x00}, AckResult::Failed},
                    AckCase{{0x01, 0x03, 0xAA, 0x10, 0x01}, AckResult::Failed},
                    AckCase{{0x01, 0x00}, AckResult::Failed},
                    AckCase{{0x01, 0x03, 0xAA, 0x10}, AckResult::Failed}));

// The status value is free, but the byte must be there: 01 03 AA 10 alone is refused.
TEST(IsAcknowledgementShapeTest, TakesAnyStatusAfterTheHead) {
    const struct {
        std::vector<uint8_t> report;
        bool bShape;
    } cases[] = {
        {{0x01, 0x03, 0xAA, 0x10, 0x00}, true},
        {{0x01, 0x03, 0xAA, 0x10, 0x7F, 0x00}, true},
        {{0x01, 0x03, 0xAA, 0x10}, false},
        {{0x01, 0x02, 0xAA, 0x10, 0x00}, false},
        {{0x02, 0x03, 0xAA, 0x10, 0x00}, false},
        {{0x01, 0x03, 0xAA, 0x11, 0x00}, false},
        {{}, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsAcknowledgementShape(test.report), test.bShape)
            << testing::PrintToString(test.report);
}
} // namespace
