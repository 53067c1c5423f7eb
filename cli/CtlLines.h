#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <QJsonArray>
#include <QJsonObject>

#include "cli/ReaderOutcome.h"
#include "device/HidBackend.h"

// Every line that tk318ctl prints about readers, made here: what a device gives is escaped here
// once, so that it cannot fake a line nor turn a terminal's text around. A reader's messages are
// plain text, escaped here too. A text line ends with '\n'.

// "tk318ctl: TEXT", on stderr; TEXT is the tool's own, with what others gave escaped in it.
std::string FormatCtlLine(std::string_view strText);
// "tk318ctl: warning: TEXT", on stderr.
std::string FormatCtlWarning(std::string_view strText);
// "tk318ctl: NODE: TEXT", on stderr: about one reader, beside or instead of its output.
std::string FormatReaderLine(std::string_view strPath, std::string_view strText);

// list: node, manufacturer, product, serial number and USB port, apart by tabs.
std::string FormatListLine(const HidDeviceInfo& info);
QJsonObject MakeListJson(const HidDeviceInfo& info);

// set and baud: "NODE: MESSAGE" on stdout for a reader that succeeded; its object for --json.
std::string FormatOutcomeLine(std::string_view strPath, const CReaderOutcome& outcome);
QJsonObject MakeOutcomeJson(std::string_view strPath, const CReaderOutcome& outcome);
// The one document of list, set and baud under --json; strError is empty unless the command
// reached no reader.
std::string FormatJsonDocument(int nExitCode, const QJsonArray& readers, std::string_view strError);

// watch: the local time, the node, the serial number and the outcome, or one JSON object.
std::string FormatWatchLine(std::chrono::system_clock::time_point time, const HidDeviceInfo& info,
                            const CReaderOutcome& outcome, bool bJson);
// monitor: the local time and the report's bytes, or one JSON object.
std::string FormatMonitorLine(std::chrono::system_clock::time_point time,
                              std::span<const uint8_t> report, bool bJson);

// The object as one line of JSON: the disguising characters (ReportText.h) written as \uXXXX,
// which a JSON reader turns back into what the device gave.
std::string FormatJsonLine(const QJsonObject& object);
