#pragma once

#include <ostream>
#include <string>

#include <QJsonArray>

#include "cli/ReaderOutcome.h"
#include "device/HidBackend.h"

struct CCtlOptions;

// What list, set and baud found, for people or, with --json, as one JSON document on stdout.
// Failures always get a line on stderr too. The exit code is that of the first failure, or 5
// once stdout could not be written.
class CCtlReport {
public:
    CCtlReport(const CCtlOptions& options, std::ostream& out, std::ostream& err);

    void AddReader(const HidDeviceInfo& info);
    void AddOutcome(const std::string& strPath, const CReaderOutcome& outcome);
    // A line on stderr about a reader that is neither output nor its outcome.
    void AddNote(const std::string& strPath, const std::string& strText);
    // A failure that reached no reader; ends the report.
    int Refuse(int nExitCode, const std::string& strError);
    int Finish();
    // Whether stdout failed; the command then goes no further.
    bool IsOutputLost() const { return m_bOutputLost; }

private:
    void NoteExitCode(int nExitCode);
    void PrintJson(const std::string& strError);
    void Print(const std::string& strText);
    int ExitCode() const;

    const bool m_bJson;
    const bool m_bBareBaudRate; // a lone `baud` prints just the number, for $(...)
    std::ostream& m_out;
    std::ostream& m_err;
    QJsonArray m_readers;
    int m_nExitCode = CTL_EXIT_DONE;
    bool m_bOutputLost = false;
};
