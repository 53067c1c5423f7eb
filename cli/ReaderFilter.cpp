#include "cli/ReaderFilter.h"

#include <algorithm>

#include <CLI/CLI.hpp>

#include "cli/CtlLines.h"
#include "cli/GlobPattern.h"

namespace {
// Nothing known (empty) matches no pattern, not even "*": an unknown port is never a listed one.
bool MatchesAny(const std::vector<std::string>& astrPatterns, const std::string& strText) {
    return !strText.empty() &&
           std::any_of(astrPatterns.begin(), astrPatterns.end(),
                       [&](const std::string& pattern) { return MatchesGlob(pattern, strText); });
}

CReaderOutcome Refuse(const std::string& strWhy) {
    return {CTL_EXIT_REFUSED, "refused: " + strWhy + "; nothing sent"};
}

void AddPatternList(CLI::App& command, const std::string& strName,
                    std::vector<std::string>& astrPatterns, const std::string& strHelp) {
    command.add_option(strName, astrPatterns, strHelp)
        ->type_name("GLOB")
        ->allow_extra_args(false) // one pattern each time it is given
        ->check(CLI::Validator(
            [](const std::string& strPattern) {
                return strPattern.empty() ? std::string("the pattern is empty") : std::string();
            },
            ""));
}
} // namespace

void AddReaderFilterOptions(CLI::App& command, CReaderFilter& filter) {
    AddPatternList(command, "--only-port", filter.astrPortPatterns,
                   "send only to readers on a USB port that matches this shell pattern, as "
                   "tk318ctl list shows ports (pci-0000:00:14.0-usb-0:3:1.0); may be given more "
                   "than once. Others get nothing and exit code 6");
    AddPatternList(command, "--only-serial", filter.astrSerialPatterns,
                   "send only to readers whose serial number matches this shell pattern; may be "
                   "given more than once. A label that tells readers apart, not a lock: any "
                   "device can give any serial number");
}

std::optional<CReaderOutcome> JudgeReader(const CReaderFilter& filter, const std::string& strPort,
                                          const std::string& strSerial) {
    if (!filter.astrPortPatterns.empty() && !MatchesAny(filter.astrPortPatterns, strPort))
        return Refuse(strPort.empty() ? "no USB port is known for it (udev has recorded none), so "
                                        "it is not in only-port"
                                      : "port " + strPort + " is not in only-port");
    if (!filter.astrSerialPatterns.empty() && !MatchesAny(filter.astrSerialPatterns, strSerial))
        return Refuse(strSerial.empty() ? "it gives no serial number, so it is not in only-serial"
                                        : "serial number " + strSerial + " is not in only-serial");
    return std::nullopt;
}

CReaderOutcome OpenAdmittedReader(CHIDDevice& device, const CReaderTarget& target,
                                  const CReaderFilter& filter) {
    CReaderOutcome outcome = OpenReader(device, target);
    if (outcome.nExitCode != CTL_EXIT_DONE)
        return outcome;
    if (std::optional<CReaderOutcome> refusal =
            JudgeReader(filter, device.GetPortPath(), device.GetSerialNumber())) {
        device.Close();
        return *refusal;
    }
    return outcome;
}

void WarnOfUnfilteredKey(const CReaderFilter& filter, const ReaderSettings& settings,
                         std::ostream& err) {
    if (filter.astrPortPatterns.empty() && settings.abKey != ReaderSettings().abKey)
        err << FormatCtlWarning(
                   "the card key goes to every device that gives a TK318's ids, on any "
                   "USB port; name the readers' ports with --only-port (see tk318ctl "
                   "list)")
            << std::flush;
}
