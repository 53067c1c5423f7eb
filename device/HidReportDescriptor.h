#pragma once

#include <cstdint>
#include <span>

// Length in bytes of the longest input report a HID report descriptor declares, with the
// report id byte when the descriptor uses report ids; 0 when it declares no input. A longer
// report, however many bits it declares, gives 65535: the length only ever errs on the long
// side, so a buffer sized by it is never too short.
uint16_t LongestInputReportLength(std::span<const uint8_t> descriptor);
