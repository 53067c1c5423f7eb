#include "cli/ReportText.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "cli/LocalTime.h"

namespace {
constexpr char DIGITS[] = "0123456789ABCDEF";

std::string EscapedByte(const char* pszPrefix, uint8_t byte) {
    return std::string(pszPrefix) + DIGITS[byte >> 4] + DIGITS[byte & 0x0F];
}
} // namespace

bool IsDisguisingCharacter(char32_t nCharacter) {
    return nCharacter < 0x20 || (nCharacter >= 0x7F && nCharacter <= 0x9F) ||
           nCharacter == 0x061C ||                           // Arabic letter mark
           (nCharacter >= 0x200B && nCharacter <= 0x200F) || // zero-width, LRM, RLM
           (nCharacter >= 0x2028 && nCharacter <= 0x202E) || // separators, embeddings, overrides
           (nCharacter >= 0x2060 && nCharacter <= 0x2069) || // word joiner, invisibles, isolates
           nCharacter == 0xFEFF;
}

CUtf8Character DecodeUtf8Character(std::string_view text) {
    if (text.empty())
        return {};
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    uint8_t minSecond = 0x80;
    uint8_t maxSecond = 0xBF;
    char32_t nCharacter = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        nCharacter = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        nCharacter = lead & 0x0F;
        minSecond = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        maxSecond = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        nCharacter = lead & 0x07;
        minSecond = lead == 0xF0 ? 0x90 : 0x80;
        maxSecond = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    }
    if (length == 0 || text.size() < length)
        return {};
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < (i == 1 ? minSecond : 0x80) || byte > (i == 1 ? maxSecond : 0xBF))
            return {};
        nCharacter = (nCharacter << 6) | (byte & 0x3F);
    }
    return {nCharacter, length};
}

std::string FormatCharacterEscape(char32_t nCharacter) {
    std::string text = "\\u";
    for (int nShift = 12; nShift >= 0; nShift -= 4)
        text += DIGITS[(nCharacter >> nShift) & 0x0F];
    return text;
}

std::string FormatReportBytes(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const uint8_t byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += DIGITS[byte >> 4];
        text += DIGITS[byte & 0x0F];
    }
    return text;
}

namespace {
std::string EscapeCharacters(std::string_view text, bool bBackslashAsItIs) {
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const CUtf8Character character = DecodeUtf8Character(text);
        const auto byte = static_cast<uint8_t>(text[0]);
        if (character.nLength == 0)
            escaped += EscapedByte("\\x", byte);
        else if (byte == '\t')
            escaped += "\\t";
        else if (byte == '\n')
            escaped += "\\n";
        else if (byte == '\r')
            escaped += "\\r";
        else if (byte == '\\' && !bBackslashAsItIs)
            escaped += "\\\\";
        else if (byte < 0x20 || byte == 0x7F)
            escaped += EscapedByte("\\x", byte);
        else if (IsDisguisingCharacter(character.nCharacter))
            escaped += FormatCharacterEscape(character.nCharacter);
        else
            escaped += text.substr(0, character.nLength);
        text.remove_prefix(std::max<size_t>(character.nLength, 1));
    }
    return escaped;
}
} // namespace

std::string EscapeControlCharacters(std::string_view text) {
    return EscapeCharacters(text, false);
}

std::string EscapeControlCharactersKeepingBackslashes(std::string_view text) {
    return EscapeCharacters(text, true);
}

std::string FormatLocalTimestamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::tm local = ToLocalTime(seconds);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(milliseconds));
    return text;
}
