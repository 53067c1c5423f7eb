#include "cli/CardKey.h"

#include <algorithm>

#include "protocol/HexKey.h"
#include "protocol/SecretMemory.h"

namespace {
constexpr size_t MAX_KEY_DIGITS = CardKey{}.size() * 2;
} // namespace

CCardKeyText ParseCardKey(std::string_view digits) {
    const auto wrong = std::find_if(digits.begin(), digits.end(), [](const char& ch) {
        return !IsHexKeyText({&ch, 1});
    });
    if (wrong != digits.end())
        return {std::nullopt, "character " + std::to_string(wrong - digits.begin() + 1) +
                                  " of the key is not a hex digit"};
    if (digits.size() > MAX_KEY_DIGITS)
        return {std::nullopt, "the key is " + std::to_string(digits.size()) +
                                  " hex digits long; at most " + std::to_string(MAX_KEY_DIGITS)};
    // Made in the result itself, so that no other copy of the key is left behind.
    CCardKeyText key{CardKey{}, {}};
    HexTextToBytes(digits, key.abKey->data());
    return key;
}

void WipeCardKey(CardKey& abKey) {
    WipeMemory(abKey.data(), abKey.size());
}

void WipeCardKey(CCardKeyText& key) {
    if (key.abKey)
        WipeCardKey(*key.abKey);
}
