/*
 * Turns the kernel's name of a HID device into numbers and compares such numbers with wanted ids.
 * The helpers take what they match off the front of one shared view, so their calls must follow
 * the order of the name.
 */
#include "device/HidKernelIds.h"

#include <charconv>

#include <linux/input.h>

namespace {
// Exactly nDigits hex digits at the front of text, which are then taken off it.
std::optional<uint32_t> TakeHexField(std::string_view& text, size_t nDigits) {
    if (text.size() < nDigits)
        return std::nullopt;
    uint32_t nValue = 0;
    const char* pEnd = text.data() + nDigits;
    const auto [pStop, error] = std::from_chars(text.data(), pEnd, nValue, 16);
    // Parsing stops at the first character that is no hex digit, so "12G4" ends early and is
    // refused. An empty field, or a value too large for 32 bits, gives an error.
    if (error != std::errc() || pStop != pEnd)
        return std::nullopt;
    text.remove_prefix(nDigits);
    return nValue;
}

bool TakeSeparator(std::string_view& text, char separator) {
    if (text.empty() || text.front() != separator)
        return false;
    text.remove_prefix(1);
    return true;
}
} // namespace

std::optional<CHidKernelIds> ParseHidDeviceName(std::string_view name) {
    const std::optional<uint32_t> nBus = TakeHexField(name, 4);
    if (!nBus || !TakeSeparator(name, ':'))
        return std::nullopt;
    const std::optional<uint32_t> nVendor = TakeHexField(name, 4);
    if (!nVendor || !TakeSeparator(name, ':'))
        return std::nullopt;
    const std::optional<uint32_t> nProduct = TakeHexField(name, 4);
    // The instance number after the dot has as many digits as it needs.
    if (!nProduct || !TakeSeparator(name, '.') || !TakeHexField(name, name.size()))
        return std::nullopt;
    // Four hex digits fit in 16 bits, so the casts lose nothing.
    return CHidKernelIds{*nBus, static_cast<uint16_t>(*nVendor), static_cast<uint16_t>(*nProduct)};
}

bool IsUsbDeviceWithIds(const CHidKernelIds& ids, uint16_t vid, uint16_t pid) {
    return ids.nBus == BUS_USB && ids.nVendor == vid && ids.nProduct == pid;
}
