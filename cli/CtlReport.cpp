#include "cli/CtlReport.h"

#include "cli/CtlLines.h"
#include "cli/CtlOptions.h"
#include "cli/CtlOutput.h"

CCtlReport::CCtlReport(const CCtlOptions& options, std::ostream& out, std::ostream& err)
    : m_bJson(options.bJson),
      m_bBareBaudRate(options.nCommand == CtlCommand::Baud && !options.nBaudRate && !options.bAll),
      m_out(out), m_err(err) {}

void CCtlReport::AddReader(const HidDeviceInfo& info) {
    if (m_bJson)
        m_readers.append(MakeListJson(info));
    else
        Print(FormatListLine(info));
}

void CCtlReport::AddOutcome(const std::string& strPath, const CReaderOutcome& outcome) {
    NoteExitCode(outcome.nExitCode);
    if (outcome.nExitCode != CTL_EXIT_DONE)
        AddNote(strPath, outcome.strMessage);
    if (m_bJson) {
        m_readers.append(MakeOutcomeJson(strPath, outcome));
    } else if (outcome.nExitCode == CTL_EXIT_DONE) {
        if (m_bBareBaudRate && outcome.nBaudRate)
            Print(std::to_string(*outcome.nBaudRate) + '\n');
        else
            Print(FormatOutcomeLine(strPath, outcome));
    }
}

void CCtlReport::AddNote(const std::string& strPath, const std::string& strText) {
    m_err << FormatReaderLine(strPath, strText) << std::flush;
}

int CCtlReport::Refuse(int nExitCode, const std::string& strError) {
    NoteExitCode(nExitCode);
    m_err << FormatCtlLine(strError) << std::flush;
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
    Print(FormatJsonDocument(m_nExitCode, m_readers, strError));
}

void CCtlReport::Print(const std::string& strText) {
    if (!m_bOutputLost)
        m_bOutputLost = !WriteOutput(m_out, m_err, strText);
}
