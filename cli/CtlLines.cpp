#include "cli/CtlLines.h"

#include <algorithm>

#include <QJsonDocument>
#include <QStringDecoder>

#include "cli/ReportText.h"

namespace {
// As QString::fromUtf8, but a byte order mark that starts the text is kept: it is the device's.
QString ToJson(std::string_view text) {
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

// A port in JSON: null where none is known.
QJsonValue MakePortJson(const std::string& strPortPath) {
    return strPortPath.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ToJson(strPortPath));
}

std::string FormatTextPort(const std::string& strPortPath) {
    return strPortPath.empty() ? "(no port)" : EscapeControlCharacters(strPortPath);
}

// watch's lines and monitor's begin with the time, or give it as their "time".
std::string FormatTimedLine(std::chrono::system_clock::time_point time,
                            const std::string& strRest) {
    return FormatLocalTimestamp(time) + "  " + strRest + '\n';
}

std::string FormatTimedJson(std::chrono::system_clock::time_point time, QJsonObject object) {
    object["time"] = ToJson(FormatLocalTimestamp(time));
    return FormatJsonLine(object);
}

// Qt writes every character but the C0 controls, quotes and backslashes as it is. In JSON text
// the others can stand only inside strings, where \uXXXX means the same character.
std::string EscapeDisguisingCharacters(const std::string& json) {
    std::string escaped;
    escaped.reserve(json.size());
    std::string_view text = json;
    while (!text.empty()) {
        const CUtf8Character character = DecodeUtf8Character(text);
        const size_t nLength = std::max<size_t>(character.nLength, 1);
        if (character.nLength != 0 && IsDisguisingCharacter(character.nCharacter))
            escaped += FormatCharacterEscape(character.nCharacter);
        else
            escaped += text.substr(0, nLength);
        text.remove_prefix(nLength);
    }
    return escaped;
}
} // namespace

std::string FormatCtlLine(std::string_view strText) {
    return "tk318ctl: " + std::string(strText) + '\n';
}

std::string FormatCtlWarning(std::string_view strText) {
    return FormatCtlLine("warning: " + std::string(strText));
}

std::string FormatReaderLine(std::string_view strPath, std::string_view strText) {
    return "tk318ctl: " + EscapeControlCharactersKeepingBackslashes(strPath) + ": " +
           EscapeControlCharacters(strText) + '\n';
}

std::string FormatListLine(const HidDeviceInfo& info) {
    return EscapeControlCharactersKeepingBackslashes(info.strPath) + '\t' +
           EscapeControlCharacters(info.strManufacturer) + '\t' +
           EscapeControlCharacters(info.strProduct) + '\t' +
           EscapeControlCharacters(info.strSerialNumber) + '\t' + FormatTextPort(info.strPortPath) +
           '\n';
}

QJsonObject MakeListJson(const HidDeviceInfo& info) {
    return {{"path", ToJson(info.strPath)},
            {"manufacturer", ToJson(info.strManufacturer)},
            {"product", ToJson(info.strProduct)},
            {"serial", ToJson(info.strSerialNumber)},
            {"port", MakePortJson(info.strPortPath)}};
}

std::string FormatOutcomeLine(std::string_view strPath, const CReaderOutcome& outcome) {
    return EscapeControlCharactersKeepingBackslashes(strPath) + ": " +
           EscapeControlCharacters(outcome.strMessage) + '\n';
}

QJsonObject MakeOutcomeJson(std::string_view strPath, const CReaderOutcome& outcome) {
    QJsonObject reader{{"path", ToJson(strPath)},
                       {"exit", outcome.nExitCode},
                       {"message", ToJson(outcome.strMessage)}};
    if (!outcome.abAnswer.empty())
        reader["answer"] = ToJson(FormatReportBytes(outcome.abAnswer));
    if (outcome.nBaudRate)
        reader["baud"] = static_cast<qint64>(*outcome.nBaudRate);
    return reader;
}

std::string FormatJsonDocument(int nExitCode, const QJsonArray& readers,
                               std::string_view strError) {
    QJsonObject document{{"exit", nExitCode}, {"readers", readers}};
    if (!strError.empty())
        document["error"] = ToJson(strError);
    return FormatJsonLine(document);
}

std::string FormatWatchLine(std::chrono::system_clock::time_point time, const HidDeviceInfo& info,
                            const CReaderOutcome& outcome, bool bJson) {
    if (bJson) {
        QJsonObject line = MakeOutcomeJson(info.strPath, outcome);
        line["serial"] = ToJson(info.strSerialNumber);
        line["port"] = MakePortJson(info.strPortPath);
        return FormatTimedJson(time, line);
    }
    const std::string strSerial = info.strSerialNumber.empty()
                                      ? std::string("(no serial number)")
                                      : EscapeControlCharacters(info.strSerialNumber);
    const bool bFailed =
        outcome.nExitCode != CTL_EXIT_DONE && outcome.nExitCode != CTL_EXIT_REFUSED;
    return FormatTimedLine(time, EscapeControlCharactersKeepingBackslashes(info.strPath) + "  " +
                                     strSerial + "  " + (bFailed ? "failed: " : "") +
                                     EscapeControlCharacters(outcome.strMessage));
}

std::string FormatMonitorLine(std::chrono::system_clock::time_point time,
                              std::span<const uint8_t> report, bool bJson) {
    const std::string strBytes = FormatReportBytes(report);
    return bJson ? FormatTimedJson(time, {{"report", ToJson(strBytes)}})
                 : FormatTimedLine(time, strBytes);
}

std::string FormatJsonLine(const QJsonObject& object) {
    return EscapeDisguisingCharacters(
               QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString()) +
           '\n';
}
