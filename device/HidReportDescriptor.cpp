/*
 * Walks a report descriptor item by item, adds up the bits of its Input items per report id, and
 * turns the largest sum into a byte length. Global items only change the current state, which each
 * later Input item reads. A truncated item ends the walk, and what was counted before it still
 * gives the result.
 */
#include "device/HidReportDescriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {
constexpr uint8_t ITEM_TYPE_MAIN = 0;
constexpr uint8_t ITEM_TYPE_GLOBAL = 1;
constexpr uint8_t MAIN_TAG_INPUT = 0x8;
constexpr uint8_t GLOBAL_TAG_REPORT_SIZE = 0x7;
constexpr uint8_t GLOBAL_TAG_REPORT_ID = 0x8;
constexpr uint8_t GLOBAL_TAG_REPORT_COUNT = 0x9;
constexpr uint8_t GLOBAL_TAG_PUSH = 0xA;
constexpr uint8_t GLOBAL_TAG_POP = 0xB;
constexpr uint8_t LONG_ITEM_PREFIX = 0xFE;
// A tally stops here, past the longest length the result can tell, so it cannot wrap.
constexpr uint64_t MAX_COUNTED_BITS = uint64_t{UINT16_MAX} * 8;

// The global items that size a report, saved and restored by Push and Pop.
struct CReportGlobals {
    uint32_t nReportSize = 0;
    uint32_t nReportCount = 0;
    uint32_t nReportId = 0;
};
} // namespace

uint16_t LongestInputReportLength(std::span<const uint8_t> descriptor) {
    CReportGlobals globals;
    std::vector<CReportGlobals> stack;
    std::map<uint32_t, uint64_t> inputBits; // per report id
    bool bUsesReportIds = false;

    size_t pos = 0;
    while (pos < descriptor.size()) {
        const uint8_t prefix = descriptor[pos];
        if (prefix == LONG_ITEM_PREFIX) {
            // A long item is the prefix, a size byte, a tag byte and then the data, hence 3 plus
            // the size. It must be caught before the short-item decoding, which would take FE for
            // an item with 2 data bytes.
            if (pos + 1 >= descriptor.size())
                break;
            pos += 3 + descriptor[pos + 1];
            continue;
        }
        // Size code 3 means four bytes. Prefix 0x75, for example, splits into tag 7, type 1 and
        // one data byte: a Report Size item.
        const size_t dataSize = (prefix & 0x3) == 3 ? 4 : (prefix & 0x3);
        if (pos + 1 + dataSize > descriptor.size())
            break; // a truncated item ends the descriptor
        uint32_t value = 0;
        for (size_t i = 0; i < dataSize; ++i)
            value |= uint32_t{descriptor[pos + 1 + i]} << (8 * i);
        const uint8_t type = (prefix >> 2) & 0x3;
        const uint8_t tag = prefix >> 4;
        pos += 1 + dataSize;

        if (type == ITEM_TYPE_MAIN && tag == MAIN_TAG_INPUT) {
            // A new id starts at 0 bits; without report ids everything gathers under key 0.
            uint64_t& bits = inputBits[globals.nReportId];
            const uint64_t itemBits = uint64_t{globals.nReportSize} * globals.nReportCount;
            // Capping the item before adding keeps the sum within twice the cap, so it cannot
            // wrap.
            bits = std::min(bits + std::min(itemBits, MAX_COUNTED_BITS), MAX_COUNTED_BITS);
        } else if (type == ITEM_TYPE_GLOBAL) {
            switch (tag) {
            case GLOBAL_TAG_REPORT_SIZE:
                globals.nReportSize = value;
                break;
            case GLOBAL_TAG_REPORT_ID:
                globals.nReportId = value;
                bUsesReportIds = true;
                break;
            case GLOBAL_TAG_REPORT_COUNT:
                globals.nReportCount = value;
                break;
            case GLOBAL_TAG_PUSH:
                stack.push_back(globals);
                break;
            case GLOBAL_TAG_POP:
                // A Pop without a matching Push leaves the state as it is.
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        }
    }

    uint64_t longestBits = 0;
    for (const auto& [id, bits] : inputBits)
        longestBits = std::max(longestBits, bits);
    // Without this, a descriptor that has ids but no input bits would give 1 for the id byte
    // alone.
    if (longestBits == 0)
        return 0;
    // Rounds up to whole bytes: 12 bits with report ids give 2 + 1 = 3.
    const uint64_t bytes = (longestBits + 7) / 8 + (bUsesReportIds ? 1 : 0);
    return static_cast<uint16_t>(std::min<uint64_t>(bytes, UINT16_MAX));
}
