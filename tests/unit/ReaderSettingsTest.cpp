/*
 * Pins the configuration command byte by byte: each row pairs settings with the full 17-byte
 * command that EncodeConfigCommand must return for them, and one parameterized test compares the
 * two as a whole. A row starts from default settings and changes just the fields it is about, so
 * its other bytes repeat the defaults.
 */
#include <gtest/gtest.h>

#include "protocol/ReaderSettings.h"

namespace {
struct EncodingCase {
    const char* name;
    ReaderSettings settings;
    ConfigCommand expected;
};

// The callable must take its ReaderSettings by reference; changes made to a copy would be lost and
// the row would test the defaults.
ReaderSettings With(auto change) {
    ReaderSettings settings;
    change(settings);
    return settings;
}

const EncodingCase kEncodingCases[] = {
    {"opening values",
     {},
     {0xAA, 0x10, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0}},
    {"card number off still carries reverse and decimal",
     With([](ReaderSettings& s) {
         s.nDirection = CardNumberDirection::Reverse;
         s.nFormat = CardNumberFormat::Decimal;
     }),
     {0xAA, 0x10, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0}},
    {"data off still carries ranges, key type and key",
     With([](ReaderSettings& s) {
         s.bReadCardNumber = true;
         s.nUltralightStartPage = 4;
         s.nUltralightStopPage = 7;
         s.nMifareStartBlock = 8;
         s.nMifareStopBlock = 200;
         s.nKeyType = KeyType::KeyB;
         s.abKey = {0xFF, 0xFE, 0x01, 0x02, 0x03, 0x0F};
     }),
     {0xAA, 0x10, 0x01, 0x01, 0x01, 0x00, 0x04, 0x07, 0x08, 0xC8, 0x02, 0xFF, 0xFE, 0x01, 0x02,
      0x03, 0x0F}},
    {"start above stop is neither swapped nor refused",
     With([](ReaderSettings& s) {
         // 15 and 255 must appear as 0x0F and 0xFF in front of stop values still at 0.
         s.bReadData = true;
         s.nUltralightStartPage = 15;
         s.nMifareStartBlock = 255;
     }),
     {0xAA, 0x10, 0x00, 0x01, 0x01, 0x01, 0x0F, 0x00, 0xFF, 0x00, 0x01, 0, 0, 0, 0, 0, 0}},
};

class EncodeConfigCommandTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(EncodeConfigCommandTest, EncodesEveryFieldAsChosen) {
    EXPECT_EQ(EncodeConfigCommand(GetParam().settings), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Vectors, EncodeConfigCommandTest, testing::ValuesIn(kEncodingCases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "opening values" becomes opening_values. Two row names must not
                             // become equal this way.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
} // namespace
