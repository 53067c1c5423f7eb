/*
 * Checks how a baud rate becomes a report and how it is read back. One table of rates and their
 * bytes drives both directions: encoding puts the most significant byte first after id 0xFD, and
 * decoding takes the same bytes from an answer with id 0xFE. A separate test covers answers of
 * varying length and id, some of which hold no rate.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "protocol/BaudRate.h"

namespace {
struct BaudCase {
    uint32_t value;
    std::array<uint8_t, 4> bytes; // bytes 1 to 4 of the report
};

// 9600 is 0x2580, hence 00 00 25 80. In 0x01020304 the four bytes differ, so a swapped order
// shows.
const BaudCase kBaudCases[] = {
    {2400, {0x00, 0x00, 0x09, 0x60}},        {65536, {0x00, 0x01, 0x00, 0x00}},
    {0, {0x00, 0x00, 0x00, 0x00}},           {9600, {0x00, 0x00, 0x25, 0x80}},
    {4294967295u, {0xFF, 0xFF, 0xFF, 0xFF}}, {0x01020304, {0x01, 0x02, 0x03, 0x04}},
};

class BaudRateTest : public testing::TestWithParam<BaudCase> {};

TEST_P(BaudRateTest, EncodesMostSignificantByteFirstWithZeroTail) {
    const ReportBuffer report = EncodeBaudRateReport(GetParam().value);
    // Starts as zeros, so comparing whole buffers also proves that bytes 5 to 60 are zero.
    ReportBuffer expected{};
    expected[0] = 0xFD;
    std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), expected.begin() + 1);
    EXPECT_EQ(report, expected);
}

TEST_P(BaudRateTest, DecodesBytesOneToFourIgnoringTheRest) {
    ReportBuffer answer;
    answer.fill(0xA5); // bytes 5 to 60 must not matter
    answer[0] = 0xFE;
    std::copy(GetParam().bytes.begin(), GetParam().bytes.end(), answer.begin() + 1);
    EXPECT_EQ(DecodeBaudRateReport(answer), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Vectors, BaudRateTest, testing::ValuesIn(kBaudCases));

// Five bytes are enough, the id and four for the rate; with four there is no rate.
TEST(BaudRateAnswerTest, OnlyAWholeAnswerOfReportFeHoldsARate) {
    const struct {
        std::vector<uint8_t> answer;
        std::optional<uint32_t> rate;
    } cases[] = {
        {{0xFE, 0x00, 0x00, 0x25, 0x80}, 9600},
        {{0xFE, 0x00, 0x00, 0x25, 0x80, 0xAA, 0xBB}, 9600},
        {std::vector<uint8_t>(61, 0xFF), std::nullopt}, // id FF
        {{}, std::nullopt},
        {{0xFE}, std::nullopt},
        {{0xFE, 0x00, 0x00, 0x25}, std::nullopt},
        {{0x01, 0x12, 0x34, 0x56, 0x78}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.answer));
        EXPECT_EQ(DecodeBaudRateAnswer(test.answer), test.rate);
    }
}
} // namespace
