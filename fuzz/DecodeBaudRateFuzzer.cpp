#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzCheck.h"
#include "protocol/BaudRate.h"

// An FE answer holding any bytes: the value is bytes 1 to 4, and encoding it again gives those
// four bytes back behind FD, with nothing else set.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ReportBuffer answer{};
    std::copy_n(data, std::min(size, answer.size()), answer.begin());
    const uint32_t value = DecodeBaudRateReport(answer);

    const ReportBuffer report = EncodeBaudRateReport(value);
    FuzzCheck(report[0] == OUTPUT_REPORT_BAUD_RATE, "the report id is FD");
    FuzzCheck(std::equal(report.begin() + 1, report.begin() + 5, answer.begin() + 1),
              "the value travels most significant byte first");
    FuzzCheck(std::all_of(report.begin() + 5, report.end(), [](uint8_t b) { return b == 0; }),
              "bytes 5 to 60 of the set report are 0");
    FuzzCheck(DecodeBaudRateReport(report) == value, "decode undoes encode");

    // Bytes 0 and 5 to 60 of the answer have no say.
    ReportBuffer other = answer;
    std::transform(other.begin(), other.end(), other.begin(), [](uint8_t b) { return ~b; });
    std::copy_n(answer.begin() + 1, 4, other.begin() + 1);
    FuzzCheck(DecodeBaudRateReport(other) == value, "only bytes 1 to 4 are read");
    return 0;
}
