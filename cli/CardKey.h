#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using CardKey = std::array<uint8_t, 6>;

// The card key read from its hex digits, or why they are none. The reason never holds the
// digits, as the key is a secret: it names the place of the first wrong character, or the
// length.
struct CCardKeyText {
    std::optional<CardKey> abKey;
    std::string strError;
};

// Up to 12 hex digits, two to a byte; an odd last digit makes a byte alone, missing bytes are
// 0, and no digits at all give the all-zero key.
CCardKeyText ParseCardKey(std::string_view digits);

// Overwrites the key's bytes (if it holds one) once they have been copied where they are needed.
void WipeCardKey(CardKey& abKey);
void WipeCardKey(CCardKeyText& key);
