#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/ReaderOutcome.h"
#include "device/HIDDevice.h"
#include "device/HidBackend.h"

struct CCtlOptions;

// One attached reader, by its place in the backend's order.
struct CReaderTarget {
    uint32_t nIndex = 0;
    HidDeviceInfo info;
};

struct CReaderSelection {
    std::vector<CReaderTarget> targets; // empty when nExitCode is not 0
    int nExitCode = CTL_EXIT_DONE;
    std::string strError;
};

// The readers a command acts on: the one at --device, all with --all, else the only one.
CReaderSelection SelectReaders(HidBackend& backend, const CCtlOptions& options);

// Opens the reader; on failure the outcome names its node and, for a denied access, the rule.
CReaderOutcome OpenReader(CHIDDevice& device, const CReaderTarget& target);
