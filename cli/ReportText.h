#pragma once

#include <cstdint>
#include <span>
#include <string>

// Report bytes as upper-case hex pairs separated by spaces: "01 03 AA 10 00".
std::string FormatReportBytes(std::span<const uint8_t> bytes);
