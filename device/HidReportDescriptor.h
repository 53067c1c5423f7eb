#pragma once

#include <cstdint>
#include <span>

// Length in bytes of the longest input report a HID report descriptor declares, with the
// report id byte when the descriptor uses report ids; 0 when it declares no input.
uint16_t LongestInputReportLength(std::span<const uint8_t> descriptor);
