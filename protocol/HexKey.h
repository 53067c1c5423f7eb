#pragma once

#include <cstdint>
#include <string_view>

// The card key as text: two hex digits make a byte, the first of them the high nibble; an odd
// last digit makes one more byte on its own. Upper and lower case are equal, and a character
// that is not a hex digit counts as 0. Each char is one character. Returns the number of bytes
// written, (size + 1) / 2, which out must have room for; an empty text or a null out writes
// nothing and returns 0.
int HexTextToBytes(std::string_view text, uint8_t* out);

// True when every character is a hex digit, so also for an empty text.
bool IsHexKeyText(std::string_view text);
