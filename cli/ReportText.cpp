#include "cli/ReportText.h"

#include <cstdio>
#include <ctime>

namespace {
constexpr char DIGITS[] = "0123456789ABCDEF";

std::string EscapedByte(const char* pszPrefix, uint8_t byte) {
    return std::string(pszPrefix) + DIGITS[byte >> 4] + DIGITS[byte & 0x0F];
}

// The length of the well-formed UTF-8 sequence that starts the text, or 0.
size_t Utf8SequenceLength(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    size_t length = 0;
    uint8_t minSecond = 0x80;
    uint8_t maxSecond = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minSecond = lead == 0xE0 ? 0xA0 : 0x80; // no overlong forms
        maxSecond = lead == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minSecond = lead == 0xF0 ? 0x90 : 0x80;
        maxSecond = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    }
    if (length == 0 || text.size() < length)
        return 0;
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < (i == 1 ? minSecond : 0x80) || byte > (i == 1 ? maxSecond : 0xBF))
            return 0;
    }
    return length;
}
} // namespace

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

std::string EscapeControlCharacters(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const auto byte = static_cast<uint8_t>(text[0]);
        size_t taken = 1;
        if (byte == '\t')
            escaped += "\\t";
        else if (byte == '\n')
            escaped += "\\n";
        else if (byte == '\r')
            escaped += "\\r";
        else if (byte == '\\')
            escaped += "\\\\";
        else if (byte < 0x20 || byte == 0x7F)
            escaped += EscapedByte("\\x", byte);
        else if (byte < 0x80)
            escaped += text[0];
        else if ((taken = Utf8SequenceLength(text)) == 0) {
            taken = 1;
            escaped += EscapedByte("\\x", byte);
        } else if (byte == 0xC2 && static_cast<uint8_t>(text[1]) < 0xA0)
            escaped += EscapedByte("\\u00", static_cast<uint8_t>(text[1])); // C1 controls
        else
            escaped += text.substr(0, taken);
        text.remove_prefix(taken);
    }
    return escaped;
}

std::string FormatLocalTimestamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(milliseconds));
    return text;
}
