#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/ReaderOutcome.h"
#include "device/HIDDevice.h"
#include "device/HidBackend.h"

struct CCtlOptions;
struct CReaderFilter;

// One attached reader, as enumeration found it; it is opened by its node.
struct CReaderTarget {
    HidDeviceInfo info;
};

struct CReaderSelection {
    std::vector<CReaderTarget> targets; // empty when nExitCode is not 0
    int nExitCode = CTL_EXIT_DONE;
    std::string strError;
};

// --device port:PORT and serial:S: a reader by its USB port or serial number, exactly as list
// shows them; anything else is a node's path.
constexpr const char* DEVICE_PORT_PREFIX = "port:";
constexpr const char* DEVICE_SERIAL_PREFIX = "serial:";

// The readers a command acts on: the one at --device, all with --all, else the only one. A
// --device that more than one reader answers to is a usage error.
CReaderSelection SelectReaders(HidBackend& backend, const CCtlOptions& options);

// Opens the reader; on failure the outcome names its node and, for a denied access, what is
// true of the node and of the rule that grants access.
CReaderOutcome OpenReader(CHIDDevice& device, const CReaderTarget& target);

// One reader's work in set, baud and watch: opens it by its node and, once it is open and the
// filter admits it, runs the command on it. Safe to run for several readers at once, each on a
// thread of its own.
CReaderOutcome RunOnReader(HidBackend& backend, const CReaderTarget& target,
                           const CReaderFilter& filter,
                           const std::function<CReaderOutcome(CHIDDevice&)>& command);
