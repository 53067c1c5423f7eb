#include "cli/ReaderWatch.h"

#include <chrono>
#include <deque>
#include <memory>
#include <set>
#include <string>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include "cli/CtlOptions.h"
#include "cli/CtlOutput.h"
#include "cli/CtlReaders.h"
#include "cli/CtlReport.h"
#include "cli/ReaderActions.h"
#include "cli/ReaderFilter.h"
#include "cli/ReportText.h"
#include "device/ReaderIds.h"

namespace {
// A node that came or went; an empty path stands for any, from a watch that names none.
struct CNodeChange {
    bool bArrived;
    std::string strPath;
};

std::string FormatLine(const HidDeviceInfo& info, const CReaderOutcome& outcome, bool bJson) {
    const std::string strTime = FormatLocalTimestamp(std::chrono::system_clock::now());
    if (bJson) {
        QJsonObject line{{"time", QString::fromStdString(strTime)},
                         {"path", QString::fromStdString(info.strPath)},
                         {"serial", QString::fromStdString(info.strSerialNumber)},
                         {"port", FormatJsonPort(info.strPortPath)},
                         {"exit", outcome.nExitCode},
                         {"message", QString::fromStdString(outcome.strMessage)}};
        if (!outcome.abAnswer.empty())
            line["answer"] = QString::fromStdString(FormatReportBytes(outcome.abAnswer));
        return QJsonDocument(line).toJson(QJsonDocument::Compact).toStdString();
    }
    const std::string strSerial = info.strSerialNumber.empty()
                                      ? std::string("(no serial number)")
                                      : EscapeControlCharacters(info.strSerialNumber);
    return strTime + "  " + EscapeControlCharacters(info.strPath) + "  " + strSerial + "  " +
           (outcome.nExitCode == CTL_EXIT_DONE || outcome.nExitCode == CTL_EXIT_REFUSED
                ? ""
                : "failed: ") +
           outcome.strMessage;
}

class CReaderWatch {
public:
    CReaderWatch(const CCtlOptions& options, const ReaderSettings& settings, HidBackend& backend,
                 std::ostream& out, std::ostream& err)
        : m_options(options), m_settings(settings), m_backend(backend), m_out(out), m_err(err) {}

    // Takes the changes in order; false once the watch is to end, with nExitCode.
    bool TakeChanges(std::deque<CNodeChange>& changes, const std::atomic<int>& nStopSignal,
                     int& nExitCode) {
        while (!changes.empty()) {
            const CNodeChange change = std::move(changes.front());
            changes.pop_front();
            if (!change.bArrived) {
                Forget(change.strPath);
                continue;
            }
            for (const HidDeviceInfo& info :
                 m_backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID)) {
                if (nStopSignal != 0)
                    return false;
                if ((!change.strPath.empty() && info.strPath != change.strPath) ||
                    !m_tried.insert(info.strPath).second)
                    continue;
                const CReaderOutcome outcome = Configure(info);
                if (!WriteOutput(m_out, m_err, FormatLine(info, outcome, m_options.bJson) + '\n')) {
                    nExitCode = CTL_EXIT_IO_ERROR;
                    return false;
                }
                if (m_options.bOnce) {
                    nExitCode = outcome.nExitCode;
                    return false;
                }
            }
        }
        return nStopSignal == 0;
    }

private:
    CReaderOutcome Configure(const HidDeviceInfo& info) {
        CHIDDevice device(m_backend);
        CReaderOutcome outcome = OpenAdmittedReader(device, {info}, m_options.filter);
        if (outcome.nExitCode != CTL_EXIT_DONE)
            return outcome;
        // A stop waits for this reader's answer or its timeout: the reader is never left half
        // told, nor its line unwritten.
        static const std::atomic<int> s_nNoStop = 0;
        return SendReaderSettings(device, m_settings, m_options.timeout, s_nNoStop,
                                  [this, &info](const std::string& strText) {
                                      m_err << "tk318ctl: " << EscapeControlCharacters(info.strPath)
                                            << ": " << strText << std::endl;
                                  });
    }

    // A reader unplugged is tried again when it comes back.
    void Forget(const std::string& strPath) {
        if (!strPath.empty()) {
            m_tried.erase(strPath);
            return;
        }
        std::set<std::string> attached;
        for (const HidDeviceInfo& info :
             m_backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID))
            if (m_tried.count(info.strPath))
                attached.insert(info.strPath);
        m_tried = std::move(attached);
    }

    const CCtlOptions& m_options;
    const ReaderSettings& m_settings;
    HidBackend& m_backend;
    std::ostream& m_out;
    std::ostream& m_err;
    std::set<std::string> m_tried; // nodes tried since they were plugged in
};
} // namespace

int WatchReaders(const CCtlOptions& options, const ReaderSettings& settings, HidBackend& backend,
                 std::ostream& out, std::ostream& err, const std::atomic<int>& nStopSignal,
                 int fdStopWake) {
    // The watch is heard through an event loop; a test may have its own application.
    static int s_argc = 1;
    static char s_szName[] = "tk318ctl";
    static char* s_argv[] = {s_szName, nullptr};
    std::unique_ptr<QCoreApplication> pApplication;
    if (!QCoreApplication::instance())
        pApplication = std::make_unique<QCoreApplication>(s_argc, s_argv);

    // Watching before the readers attached now are listed, so that none comes unseen between;
    // one listed and heard of both is tried once.
    std::deque<CNodeChange> changes{{true, {}}};
    backend.WatchDeviceNodes([&changes](bool bArrived, const std::string& strPath) {
        changes.push_back({bArrived, strPath});
    });
    std::unique_ptr<QSocketNotifier> pStopNotifier;
    if (fdStopWake >= 0)
        pStopNotifier = std::make_unique<QSocketNotifier>(fdStopWake, QSocketNotifier::Read);
    WarnOfUnfilteredKey(options.filter, settings, err);
    // On stderr, so that stdout holds the readers' lines alone.
    err << "tk318ctl: watching for readers; Ctrl+C ends" << std::endl;

    CReaderWatch watch(options, settings, backend, out, err);
    int nExitCode = CTL_EXIT_DONE;
    while (watch.TakeChanges(changes, nStopSignal, nExitCode))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    backend.WatchDeviceNodes({});
    return nExitCode;
}
