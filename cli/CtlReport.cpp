#include "cli/CtlReport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "cli/CtlOptions.h"
#include "cli/ReportText.h"

namespace {
QString ToJson(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

CCtlReport::CCtlReport(const CCtlOptions& options, std::ostream& out, std::ostream& err)
    : m_bJson(options.bJson),
      m_bBareBaudRate(options.nCommand == CtlCommand::Baud && !options.nBaudRate && !options.bAll),
      m_out(out), m_err(err) {}

void CCtlReport::AddReader(const HidDeviceInfo& info) {
    if (m_bJson)
        m_readers.append(QJsonObject{{"path", ToJson(info.strPath)},
                                     {"manufacturer", ToJson(info.strManufacturer)},
                                     {"product", ToJson(info.strProduct)},
                                     {"serial", ToJson(info.strSerialNumber)}});
    else
        m_out << info.strPath << '\t' << info.strManufacturer << '\t' << info.strProduct << '\t'
              << info.strSerialNumber << '\n';
}

void CCtlReport::AddOutcome(const std::string& strPath, const CReaderOutcome& outcome) {
    NoteExitCode(outcome.nExitCode);
    if (outcome.nExitCode != CTL_EXIT_DONE)
        m_err << "tk318ctl: " << strPath << ": " << outcome.strMessage << std::endl;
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
            m_out << *outcome.nBaudRate << std::endl;
        else
            m_out << strPath << ": " << outcome.strMessage << std::endl;
    }
}

int CCtlReport::Refuse(int nExitCode, const std::string& strError) {
    NoteExitCode(nExitCode);
    m_err << "tk318ctl: " << strError << std::endl;
    if (m_bJson)
        PrintJson(strError);
    return m_nExitCode;
}

int CCtlReport::Finish() {
    if (m_bJson)
        PrintJson({});
    return m_nExitCode;
}

void CCtlReport::NoteExitCode(int nExitCode) {
    if (m_nExitCode == CTL_EXIT_DONE)
        m_nExitCode = nExitCode;
}

void CCtlReport::PrintJson(const std::string& strError) {
    QJsonObject document{{"exit", m_nExitCode}, {"readers", m_readers}};
    if (!strError.empty())
        document["error"] = ToJson(strError);
    m_out << QJsonDocument(document).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}
