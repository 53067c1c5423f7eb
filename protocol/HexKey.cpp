/*
 * Converts key text to bytes and tests whether text is all hex digits, both by way of
 * HexDigitValue. Its -1 makes IsHexKeyText answer false, while NibbleOf turns it into 0, so a
 * caller that wants to refuse bad text must ask IsHexKeyText.
 */
#include "protocol/HexKey.h"

#include <algorithm>

namespace {
// The digit's value, or -1 for a character that is not a hex digit.
int HexDigitValue(char ch) {
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

uint8_t NibbleOf(char ch) {
    return static_cast<uint8_t>(std::max(HexDigitValue(ch), 0));
}
} // namespace

int HexTextToBytes(std::string_view text, uint8_t* out) {
    if (text.empty() || out == nullptr)
        return 0;
    int nBytes = 0;
    size_t i = 0;
    // "1aF" gives 0x1A here and 0x0F from the odd digit below.
    for (; i + 1 < text.size(); i += 2)
        out[nBytes++] = static_cast<uint8_t>(NibbleOf(text[i]) << 4 | NibbleOf(text[i + 1]));
    if (i < text.size())
        out[nBytes++] = NibbleOf(text[i]);
    return nBytes;
}

bool IsHexKeyText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char ch) { return HexDigitValue(ch) >= 0; });
}
