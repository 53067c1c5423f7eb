#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CtlReaders.h"
#include "cli/ReaderOutcome.h"
#include "device/HIDDevice.h"
#include "protocol/ReaderSettings.h"

namespace CLI {
class App;
}

// Which readers set and watch may send their configuration to: by the USB port a reader hangs
// on, which a device plugged in elsewhere cannot take, and by its serial number, which only
// tells readers apart, as any device can give any serial number. Each list holds shell
// patterns (MatchesGlob); an empty list admits every reader.
struct CReaderFilter {
    std::vector<std::string> astrPortPatterns;   // --only-port
    std::vector<std::string> astrSerialPatterns; // --only-serial
};

// --only-port and --only-serial, each given as often as needed, and as lists in a settings file.
void AddReaderFilterOptions(CLI::App& command, CReaderFilter& filter);

// The refusal of a reader on this port with this serial number ("" for none known), or none
// when the filter admits it.
std::optional<CReaderOutcome> JudgeReader(const CReaderFilter& filter, const std::string& strPort,
                                          const std::string& strSerial);
// Opens the reader as OpenReader does, then judges it by what its open node tells, so that the
// node judged is the node the command goes to. A refused reader is closed again with nothing
// written to it.
CReaderOutcome OpenAdmittedReader(CHIDDevice& device, const CReaderTarget& target,
                                  const CReaderFilter& filter);

// watch's warning at its start, on err: a card key given with no port to keep it to.
void WarnOfUnfilteredKey(const CReaderFilter& filter, const ReaderSettings& settings,
                         std::ostream& err);
