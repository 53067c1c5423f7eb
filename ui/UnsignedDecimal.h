#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Reads an edit's text as an unsigned decimal number the way the "%lu" data exchange does:
// leading blanks are skipped, an optional plus sign and the digits at the start are taken, and
// whatever follows is ignored. No digits, a minus sign or a value beyond 32 bits: no number.
std::optional<uint32_t> ScanUnsignedDecimal(std::string_view strText);
