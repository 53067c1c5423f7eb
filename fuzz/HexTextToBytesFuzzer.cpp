#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "protocol/HexKey.h"

namespace {
// The text as the conversion reads it: a character that is not a hex digit counts as 0, and
// case does not matter.
std::string NormalisedHexText(std::string_view text) {
    std::string strNormalised;
    for (const char ch : text)
        strNormalised += std::isxdigit(static_cast<unsigned char>(ch))
                             ? static_cast<char>(std::tolower(static_cast<unsigned char>(ch)))
                             : '0';
    return strNormalised;
}

// The bytes written back as digits: two to a byte, one for an odd last byte.
std::string FormatHexBytes(const uint8_t* bytes, int nBytes, bool bOddLast) {
    std::string strText;
    char digits[3];
    for (int i = 0; i < nBytes; ++i) {
        const bool bSingle = bOddLast && i == nBytes - 1;
        std::snprintf(digits, sizeof digits, bSingle ? "%x" : "%02x", bytes[i]);
        strText += digits;
    }
    return strText;
}
} // namespace

// Any bytes as key text, far longer than the edit allows. The output block is exactly as large
// as the text needs, so AddressSanitizer catches one byte too many.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t nNeeded = (size + 1) / 2;
    const auto out = std::make_unique<uint8_t[]>(nNeeded);

    const int nBytes = HexTextToBytes(text, out.get());
    FuzzCheck(static_cast<size_t>(nBytes) == nNeeded, "one byte per two characters, rounded up");
    FuzzCheck(HexTextToBytes(text, nullptr) == 0, "a null output writes nothing");

    const std::string strNormalised = NormalisedHexText(text);
    FuzzCheck(FormatHexBytes(out.get(), nBytes, size % 2 == 1) == strNormalised,
              "the bytes spell the text, other characters as 0");
    std::string strLower(text);
    for (char& ch : strLower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    FuzzCheck(IsHexKeyText(text) == (strNormalised == strLower),
              "a text is key text when no character had to count as 0");
    return 0;
}
