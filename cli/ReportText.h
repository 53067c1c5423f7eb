#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Report bytes as upper-case hex pairs separated by spaces: "01 03 AA 10 00".
std::string FormatReportBytes(std::span<const uint8_t> bytes);

// A device's text fit for a terminal line: control characters (C0, DEL and C1) escaped as \t,
// \n, \r, \xNN or \u00NN, a backslash as \\, and bytes that are no UTF-8 as \xNN; the rest,
// non-ASCII included, as it is.
std::string EscapeControlCharacters(std::string_view text);

// Local time to the millisecond: "2024-05-01 12:00:00.123".
std::string FormatLocalTimestamp(std::chrono::system_clock::time_point now);
