#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "ui/UnsignedDecimal.h"

namespace {
// The C library's own unsigned decimal scanner as the reference, with the two rules the
// exchange adds: a minus sign and a value beyond 32 bits are no number.
std::optional<uint32_t> ReferenceScan(const std::string& strText) {
    const char* pStart = strText.c_str();
    char* pEnd = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(pStart, &pEnd, 10);
    if (pEnd == pStart || errno == ERANGE || value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    const size_t nSign = strText.find_first_not_of(" \t\n\v\f\r");
    if (strText[nSign] == '-')
        return std::nullopt;
    return static_cast<uint32_t>(value);
}
} // namespace

// Any text in the baud-rate edit, NUL characters included; the reference stops at the first
// NUL, as the scanner stops at any character that is not a digit.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<uint32_t> value = ScanUnsignedDecimal(text);
    FuzzCheck(value == ReferenceScan(std::string(text)), "the edit reads as strtoul reads it");

    if (value) {
        char formatted[16];
        std::snprintf(formatted, sizeof formatted, "%" PRIu32, *value);
        FuzzCheck(ScanUnsignedDecimal(formatted) == value, "a shown value reads back unchanged");
    }
    return 0;
}
