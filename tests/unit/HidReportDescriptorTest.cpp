#include <gtest/gtest.h>

#include <vector>

#include "device/HidReportDescriptor.h"

namespace {
struct DescriptorCase {
    const char* name;
    std::vector<uint8_t> descriptor;
    uint16_t expected;
};

// Vendor-defined collection with numbered reports, as the reader declares them.
const std::vector<uint8_t> kReaderLike{
    0x06, 0x00, 0xFF,                                           // usage page (vendor)
    0x09, 0x01, 0xA1, 0x01,                                     // usage, collection (application)
    0x85, 0x01, 0x75, 0x08, 0x95, 0x3C, 0x09, 0x01, 0x81, 0x02, // id 1: 60 bytes in
    0x85, 0x02, 0x95, 0x3C, 0x09, 0x01, 0x91, 0x02,             // id 2: 60 bytes out
    0x85, 0xFE, 0x95, 0x04, 0x09, 0x01, 0x81, 0x02,             // id FE: 4 bytes in
    0xC0,
};

const DescriptorCase kCases[] = {
    {"reader_like", kReaderLike, 61},
    // A boot keyboard without report ids: 8 bytes in, the LED output does not count.
    {"no_report_ids",
     {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81,
      0x02, 0x75, 0x08, 0x95, 0x01, 0x81, 0x01, 0x95, 0x05, 0x75, 0x01,
      0x91, 0x02, 0x95, 0x06, 0x75, 0x08, 0x81, 0x00, 0xC0},
     8},
    // Two input items of one report add up; odd bit counts round up to whole bytes.
    {"bits_round_up", {0x85, 0x03, 0x75, 0x01, 0x95, 0x03, 0x81, 0x02, 0x95, 0x07, 0x81, 0x02}, 3},
    // Push saves the report size; Pop restores it for the next input item.
    {"push_pop", {0x75, 0x08, 0x95, 0x02, 0xA4, 0x75, 0x10, 0x81, 0x02, 0xB4, 0x81, 0x02}, 6},
    // 4-byte data items and a long item are skipped correctly.
    {"long_and_wide_items",
     {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x77, 0x08, 0x00, 0x00, 0x00, 0x97, 0x10, 0x00, 0x00, 0x00,
      0x81, 0x02},
     16},
    {"output_only", {0x75, 0x08, 0x95, 0x10, 0x91, 0x02}, 0},
    {"empty", {}, 0},
    // A truncated item ends the parse without reading past the end.
    {"truncated", {0x75, 0x08, 0x95, 0x04, 0x81, 0x02, 0x97, 0x01}, 4},
};

class HidReportDescriptorTest : public testing::TestWithParam<DescriptorCase> {};

TEST_P(HidReportDescriptorTest, GivesTheLongestInputReport) {
    EXPECT_EQ(LongestInputReportLength(GetParam().descriptor), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, HidReportDescriptorTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
