#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/FuzzCheck.h"
#include "protocol/Reports.h"

// Any report, empty and short ones included. libFuzzer hands over a heap block of exactly this
// size, so a read past the report's end is caught by AddressSanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> report(data, size);
    const AckResult nResult = CheckAcknowledgement(report);

    constexpr std::array<uint8_t, 5> acknowledgement{0x01, 0x03, 0xAA, 0x10, 0x00};
    AckResult nExpected = AckResult::Failed;
    if (size == 0 || data[0] != acknowledgement[0])
        nExpected = AckResult::NotDataReport;
    else if (size >= acknowledgement.size() &&
             std::equal(acknowledgement.begin(), acknowledgement.end(), data))
        nExpected = AckResult::Ok;
    FuzzCheck(nResult == nExpected, "the result follows bytes 0 to 4");

    // What follows byte 4 never counts.
    const auto prefix = report.first(std::min<size_t>(size, acknowledgement.size()));
    FuzzCheck(CheckAcknowledgement(prefix) == nResult, "bytes after byte 4 do not count");
    return 0;
}
