#include "cli/CtlReport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CtlOptions.h"
#include "cli/CtlOutput.h"
#include "cli/ReportText.h"

namespace {
QString ToJson(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

QJsonValue FormatJsonPort(const std::string& strPortPath) {
    return strPortPath.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(ToJson(strPortPath));
}

std::string FormatTextPort(const std::string& strPortPath) {
    return strPortPath.empty() ? "(no port)" : EscapeControlCharacters(strPortPath);
}

CCtlReport::CCtlReport(const CCtlOptions& options, std::ostream& out, std::ostream& err)
    : m_bJson(options.bJson),
      m_bBareBaudRate(options.nCommand == CtlCommand::Baud && !options.nBaudRate && !options.bAll),
      m_out(out), m_err(err) {}

void CCtlReport::AddReader(const HidDeviceInfo& info) {
    if (m_bJson)
        m_readers.append(QJsonObject{{"path", ToJson(info.strPath)},
                                     {"manufacturer", ToJson(info.strManufacturer)},
                                     {"product", ToJson(info.strProduct)},
                                     {"serial", ToJson(info.strSerialNumber)},
                                     {"port", FormatJsonPort(info.strPortPath)}});
    else
        Print(EscapeControlCharacters(info.strPath) + '\t' +
              EscapeControlCharacters(info.strManufacturer) + '\t' +
              EscapeControlCharacters(info.strProduct) + '\t' +
              EscapeControlCharacters(info.strSerialNumber) + '\t' +
              FormatTextPort(info.strPortPath) + '\n');
}

void CCtlReport::AddOutcome(const std::string& strPath, const CReaderOutcome& outcome) {
    NoteExitCode(outcome.nExitCode);
    if (outcome.nExitCode != CTL_EXIT_DONE)
        AddNote(strPath, outcome.strMessage);
    if (m_bJson) {
        QJsonObject reader{{"path", ToJson(strPath)},
                           {"exit", outcome.nExitCode},
                           {"message", ToJson(outcome.strMessage)}};
        if (!outcome.abAnswer.empty())
            reader["answer"] = ToJson(FormatReportBytes(outcome.abAnswer));
        if (outcome.nBaudRate)
            reader["baud"] = static_cast<qint64>(*outcome.nBaudRate);
        m_readers.append(reader);
    } else if (outcome.nExitCode == CTL_EXIT_DONE) {
        if (m_bBareBaudRate && outcome.nBaudRate)
            Print(std::to_string(*outcome.nBaudRate) + '\n');
        else
            Print(EscapeControlCharacters(strPath) + ": " + outcome.strMessage + '\n');
    }
}

void CCtlReport::AddNote(const std::string& strPath, const std::string& strText) {
    m_err << "tk318ctl: " << EscapeControlCharacters(strPath) << ": " << strText << std::endl;
}

int CCtlReport::Refuse(int nExitCode, const std::string& strError) {
    NoteExitCode(nExitCode);
    m_err << "tk318ctl: " << strError << std::endl;
    if (m_bJson)
        PrintJson(strError);
    return ExitCode();
}

int CCtlReport::Finish() {
    if (m_bJson)
        PrintJson({});
    return ExitCode();
}

void CCtlReport::NoteExitCode(int nExitCode) {
    if (m_nExitCode == CTL_EXIT_DONE)
        m_nExitCode = nExitCode;
}

int CCtlReport::ExitCode() const {
    return m_bOutputLost ? CTL_EXIT_IO_ERROR : m_nExitCode;
}

void CCtlReport::PrintJson(const std::string& strError) {
    QJsonObject document{{"exit", m_nExitCode}, {"readers", m_readers}};
    if (!strError.empty())
        document["error"] = ToJson(strError);
    Print(QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString() + '\n');
}

void CCtlReport::Print(const std::string& strText) {
    if (!m_bOutputLost)
        m_bOutputLost = !WriteOutput(m_out, m_err, strText);
}
