#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Report bytes as upper-case hex pairs separated by spaces: "01 03 AA 10 00".
std::string FormatReportBytes(std::span<const uint8_t> bytes);

// Whether the character, itself unseen, changes how a terminal shows the text around it or where
// a line ends: the controls (C0, DEL and C1), the zero-width and direction marks, the bidi
// embeddings, overrides and isolates, the line and paragraph separators, and the byte order mark.
bool IsDisguisingCharacter(char32_t nCharacter);

// The character that the text starts with and its length in bytes; a length of 0 where the text
// starts with no well-formed UTF-8.
struct CUtf8Character {
    char32_t nCharacter = 0;
    size_t nLength = 0;
};
CUtf8Character DecodeUtf8Character(std::string_view text);

// "\uXXXX" for a character of the Basic Multilingual Plane, as JSON and these lines write it.
std::string FormatCharacterEscape(char32_t nCharacter);

// A device's text fit for a terminal line: the disguising characters escaped (\t, \n, \r; \xNN
// for the other C0 controls and DEL; \u00NN for C1, \uNNNN for the rest), a backslash as \\, and
// bytes that are no UTF-8 as \xNN; all else, non-ASCII included, as it is.
std::string EscapeControlCharacters(std::string_view text);
// A path (a node's, a file's), or the program's own text about one, fit for a terminal line: as
// EscapeControlCharacters, but a backslash stays one, so that a Windows path shows as it is
// typed (\\?\hid#..., C:\Users\...). A device's text is no such text: it may fake an
// escape.
std::string EscapeControlCharactersKeepingBackslashes(std::string_view text);

// Local time to the millisecond: "2024-05-01 12:00:00.123".
std::string FormatLocalTimestamp(std::chrono::system_clock::time_point now);
