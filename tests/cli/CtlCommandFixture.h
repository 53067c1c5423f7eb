#pragma once
// What the tk318ctl tests share: tk318ctl run as main() runs it, on emulated readers, and the
// outputs it is given (CtlFileFixture.h: the files and inputs).

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "cli/CtlArguments.h"
#include "cli/CtlCommand.h"
#include "cli/CtlExitCodes.h"
#include "cli/CtlReaders.h"
#include "cli/ReportText.h"
#include "device/EmulatedHidBackend.h"

using Bytes = std::vector<uint8_t>;
using Channel = CEmulatedDevice::Channel;

// A stdout whose every write fails, as a full disk's or a pipe's whose reader has gone.
class CFailingOutput : public std::streambuf {
protected:
    int overflow(int) override { return traits_type::eof(); }
};

// A stdout that a test's other thread may watch while the command writes to it.
class CSharedOutput : public std::streambuf {
public:
    std::string Text() const {
        std::lock_guard lock(m_mutex);
        return m_strText;
    }
    // Waits until the text holds strPart; false if it does not within 20 s (the command is
    // stuck, and the test fails rather than hangs).
    bool Await(const std::string& strPart) const {
        std::unique_lock lock(m_mutex);
        return m_written.wait_for(lock, std::chrono::seconds(20),
                                  [&] { return m_strText.find(strPart) != std::string::npos; });
    }

protected:
    std::streamsize xsputn(const char* pText, std::streamsize nCount) override {
        {
            std::lock_guard lock(m_mutex);
            m_strText.append(pText, static_cast<size_t>(nCount));
        }
        m_written.notify_all();
        return nCount;
    }
    int overflow(int nChar) override {
        if (nChar == traits_type::eof())
            return traits_type::not_eof(nChar);
        const char c = traits_type::to_char_type(nChar);
        return xsputn(&c, 1) == 1 ? nChar : traits_type::eof();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_written;
    std::string m_strText;
};

struct CRun {
    int nExitCode;
    std::string strOut;
    std::string strErr;
};

// tk318ctl as main() runs it, on the fixture's emulated readers instead of the system's.
class CtlCommandTest : public ::testing::Test {
protected:
    // pOut, when given, takes stdout instead of the run's own text; pBackend the readers.
    CRun Run(std::vector<std::string> args, std::ostream* pOut = nullptr,
             HidBackend* pBackend = nullptr) {
        args.insert(args.begin(), "tk318ctl");
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        const CCtlParseResult parsed =
            ParseCtlArguments(static_cast<int>(argv.size()), argv.data());
        // As main() puts it.
        const std::string strWarning =
            parsed.strWarning.empty() ? "" : "tk318ctl: warning: " + parsed.strWarning + "\n";
        if (!parsed.options)
            return parsed.nExitCode == CTL_EXIT_DONE
                       ? CRun{parsed.nExitCode, parsed.strText, strWarning}
                       : CRun{parsed.nExitCode, parsed.strJsonOutput, strWarning + parsed.strText};
        std::ostringstream out;
        std::ostringstream err;
        err << strWarning;
        const int nExitCode = RunCtlCommand(*parsed.options, pBackend ? *pBackend : m_backend,
                                            pOut ? *pOut : out, err, m_nStopSignal, m_pStopWake);
        return {nExitCode, out.str(), err.str()};
    }

    std::vector<Bytes> Written(EmulatedHidBackend::DeviceId id, Channel nChannel) {
        std::vector<Bytes> reports;
        for (const auto& written : m_backend.Device(id).WrittenReports())
            if (written.nChannel == nChannel)
                reports.push_back(written.abBytes);
        return reports;
    }

    // The one output report 2 that carries a 17-byte configuration command.
    static Bytes ConfigReport(const Bytes& command) {
        Bytes report(61, 0x00);
        report[0] = 0x02;
        report[1] = 0x11;
        std::copy(command.begin(), command.end(), report.begin() + 2);
        return report;
    }

    static QJsonObject ParseJson(const std::string& text) {
        QJsonParseError error{};
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
        return document.object();
    }

    // watch's --json lines by the node each names. Readers are told at once, and each line comes as
    // its reader's outcome is known: in no set order.
    static std::map<std::string, QJsonObject> WatchLinesByNode(const std::string& strOut) {
        std::map<std::string, QJsonObject> linesByNode;
        std::istringstream lines(strOut);
        for (std::string strLine; std::getline(lines, strLine);) {
            const QJsonObject line = ParseJson(strLine);
            EXPECT_TRUE(linesByNode.emplace(line["path"].toString().toStdString(), line).second)
                << "two lines for one node: " << strOut;
        }
        return linesByNode;
    }

    // Waits until the device has been written to n times; fails the test if that takes 20 s
    // (the command is stuck), so that the test ends rather than hangs.
    void AwaitWrites(EmulatedHidBackend::DeviceId id, size_t n) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (m_backend.Device(id).WrittenReports().size() < n) {
            if (std::chrono::steady_clock::now() > giveUp) {
                ADD_FAILURE() << "emulated:" << id << " was not written to " << n << " times";
                return;
            }
            std::this_thread::yield();
        }
    }

    EmulatedHidBackend m_backend;
    std::atomic<int> m_nStopSignal = 0;
    const CLoopWake* m_pStopWake = nullptr; // raised on a stop, for watch
};
