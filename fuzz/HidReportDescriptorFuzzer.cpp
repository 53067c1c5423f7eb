#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "device/HidReportDescriptor.h"
#include "fuzz/FuzzCheck.h"

namespace {
using Tally = unsigned __int128; // room for any number of items of (2^32 - 1)^2 bits

struct CItem {
    uint8_t nPrefix; // with its size bits cleared: type and tag alone
    uint32_t nValue;
};

// The short items in order; long items are dropped, and a cut-off item ends the list.
std::vector<CItem> SplitItems(std::span<const uint8_t> descriptor) {
    static constexpr size_t DATA_BYTES[] = {0, 1, 2, 4};
    std::vector<CItem> items;
    std::span<const uint8_t> rest = descriptor;
    while (!rest.empty()) {
        if (rest[0] == 0xFE) {
            if (rest.size() < 2)
                break;
            rest = rest.subspan(std::min(rest.size(), size_t{3} + rest[1]));
            continue;
        }
        const size_t nData = DATA_BYTES[rest[0] & 0x3];
        if (rest.size() < 1 + nData)
            break;
        uint32_t nValue = 0;
        for (size_t i = nData; i > 0; --i)
            nValue = nValue << 8 | rest[i];
        items.push_back({static_cast<uint8_t>(rest[0] & 0xFC), nValue});
        rest = rest.subspan(1 + nData);
    }
    return items;
}

// The same length tallied without any limit, then cut to what the result can hold.
uint16_t ReferenceLength(std::span<const uint8_t> descriptor) {
    struct Globals {
        uint64_t nSize = 0, nCount = 0;
        uint32_t nId = 0;
    } globals;
    std::vector<Globals> saved;
    std::map<uint32_t, Tally> bitsById;
    bool bNumbered = false;
    for (const CItem& item : SplitItems(descriptor)) {
        switch (item.nPrefix) {
        case 0x80: // Input
            bitsById[globals.nId] += Tally{globals.nSize} * globals.nCount;
            break;
        case 0x74: // Report Size
            globals.nSize = item.nValue;
            break;
        case 0x84: // Report ID
            globals.nId = item.nValue;
            bNumbered = true;
            break;
        case 0x94: // Report Count
            globals.nCount = item.nValue;
            break;
        case 0xA4: // Push
            saved.push_back(globals);
            break;
        case 0xB4: // Pop
            if (!saved.empty()) {
                globals = saved.back();
                saved.pop_back();
            }
            break;
        default:
            break;
        }
    }
    Tally longest = 0;
    for (const auto& entry : bitsById)
        longest = std::max(longest, entry.second);
    if (longest == 0)
        return 0;
    const Tally bytes = (longest + 7) / 8 + (bNumbered ? 1 : 0);
    return bytes > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(bytes);
}
} // namespace

// Any descriptor: the parser gives the length a tally that cannot wrap gives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> descriptor(data, size);
    FuzzCheck(LongestInputReportLength(descriptor) == ReferenceLength(descriptor),
              "the length is that of an unbounded tally, at most 65535");
    return 0;
}
