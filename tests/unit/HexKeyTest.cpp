/*
 * Checks how hex text becomes key bytes and which text counts as hex. The conversion accepts any
 * text, turning bad characters into zero nibbles, while the separate check is what rejects them.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "protocol/HexKey.h"

namespace {
using namespace std::literals;

// Differs from every expected byte, so a write past the end cannot go unnoticed.
constexpr uint8_t kUntouched = 0xA5;

struct ConversionCase {
    std::string_view text;
    std::vector<uint8_t> expected;
};

// Text is cut into pairs by position and separators are not skipped: "AB:cd-EF 12" splits into AB,
// :c, d-, EF, a space with 1, and a lone 2, giving AB 0C D0 EF 01 02. A lone last digit becomes
// the low nibble.
const ConversionCase kConversionCases[] = {
    {"", {}},
    {"7", {0x07}},
    {"F", {0x0F}},
    {"abc", {0xAB, 0x0C}},
    {"0123456789ab", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}},
    {"DeadBEef", {0xDE, 0xAD, 0xBE, 0xEF}},
    {"deADbeEF", {0xDE, 0xAD, 0xBE, 0xEF}},
    {"ABCDEFabcdef", {0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF}},
    // A non-hex character is a nibble of 0, never the nibble of the pair before it.
    {"g1", {0x01}},
    {"1g", {0x10}},
    {"ffg1", {0xFF, 0x01}},
    {"ff1:", {0xFF, 0x10}},
    {"12x", {0x12, 0x00}},
    {"AB:cd-EF 12", {0xAB, 0x0C, 0xD0, 0xEF, 0x01, 0x02}},
};

TEST(HexTextToBytes, WritesTwoDigitsABytePlusAnOddLastDigitAndNothingMore) {
    for (const ConversionCase& c : kConversionCases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        std::array<uint8_t, 8> abOut;
        abOut.fill(kUntouched);
        ASSERT_EQ(HexTextToBytes(c.text, abOut.data()), static_cast<int>(c.expected.size()));
        const std::vector<uint8_t> written(abOut.begin(), abOut.begin() + c.expected.size());
        EXPECT_EQ(written, c.expected);
        for (size_t i = c.expected.size(); i < abOut.size(); ++i)
            EXPECT_EQ(abOut[i], kUntouched) << "byte " << i;
    }
}

TEST(HexTextToBytes, NullOutputGivesZero) {
    EXPECT_EQ(HexTextToBytes("0123456789ab", nullptr), 0);
}

TEST(IsHexKeyText, AcceptsOnlyHexDigitsOfEitherCase) {
    EXPECT_TRUE(IsHexKeyText(""));
    EXPECT_TRUE(IsHexKeyText("0123456789abcdefABCDEF"));
    // The sv suffix keeps the embedded null in the last text, which would otherwise end after the
    // 1.
    for (std::string_view text : {"g"sv, "12 3"sv, "0x12"sv, "ab-cd"sv, "\xC3\xA9"sv, "1\0002"sv}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(IsHexKeyText(text));
    }
}
} // namespace
