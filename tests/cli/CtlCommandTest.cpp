#include <algorithm>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "cli/CtlArguments.h"
#include "cli/CtlCommand.h"
#include "cli/CtlExitCodes.h"
#include "cli/CtlLocale.h"
#include "cli/CtlReaders.h"
#include "cli/ReaderFilter.h"
#include "cli/ReportText.h"
#include "device/EmulatedHidBackend.h"
#include "device/HidStatus.h"

namespace {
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
                       : CRun{parsed.nExitCode, "", strWarning + parsed.strText};
        std::ostringstream out;
        std::ostringstream err;
        err << strWarning;
        const int nExitCode = RunCtlCommand(*parsed.options, pBackend ? *pBackend : m_backend,
                                            pOut ? *pOut : out, err, m_nStopSignal, m_fdStopWake);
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
    int m_fdStopWake = -1; // the read end of a pipe written to on a stop, for watch
};

// Standard input taken from fd (which it then owns) while the object lives.
class CRedirectedStdin {
public:
    explicit CRedirectedStdin(int fd) : m_nSaved(dup(STDIN_FILENO)) {
        EXPECT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
        close(fd);
    }
    ~CRedirectedStdin() {
        dup2(m_nSaved, STDIN_FILENO);
        close(m_nSaved);
    }

    // The read end of a pipe that holds text and is closed for writing.
    static int PipeOf(const std::string& text) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fds[1]);
        return fds[0];
    }

private:
    const int m_nSaved;
};

// Key files in a directory of the test's own.
class CtlKeyFileTest : public CtlCommandTest {
protected:
    void SetUp() override {
        m_strDir = testing::TempDir() + "tk318ctl-keys-" + std::to_string(getpid());
        ASSERT_EQ(mkdir(m_strDir.c_str(), 0700), 0);
    }
    void TearDown() override { std::filesystem::remove_all(m_strDir); }

    std::string WriteKeyFile(const std::string& strName, const std::string& text,
                             mode_t mode = 0600) {
        const std::string strPath = m_strDir + "/" + strName;
        const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, mode);
        EXPECT_GE(fd, 0) << strPath;
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        EXPECT_EQ(chmod(strPath.c_str(), mode), 0); // whatever the umask took away
        return strPath;
    }

    std::string m_strDir;
};

TEST_F(CtlCommandTest, SetSendsTheCommandTheOptionsDescribe) {
    const struct {
        std::vector<std::string> options;
        Bytes command;
    } cases[] = {
        // Nothing given: the window's opening values, the bytes its default Set sends.
        {{}, {0xAA, 0x10, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0}},
        {{"--card-number", "--reverse", "--decimal", "--data", "--pages", "3-12", "--blocks",
          "4-200", "--key-b", "--key", "0123456789AB"},
         {0xAA, 0x10, 0x01, 0x02, 0x02, 0x01, 0x03, 0x0C, 0x04, 0xC8, 0x02, 0x01, 0x23, 0x45, 0x67,
          0x89, 0xAB}},
        // Off flags keep their companions; starts above stops go as given.
        {{"--no-card-number", "--reverse", "--decimal", "--no-data", "--pages", "15-0", "--blocks",
          "255-0"},
         {0xAA, 0x10, 0x00, 0x02, 0x02, 0x00, 0x0F, 0x00, 0xFF, 0x00, 0x01, 0, 0, 0, 0, 0, 0}},
        // One number is both ends; an odd last key digit makes a byte alone.
        {{"--pages", "7", "--blocks", "9", "--key", "abc"},
         {0xAA, 0x10, 0x00, 0x01, 0x01, 0x00, 0x07, 0x07, 0x09, 0x09, 0x01, 0xAB, 0x0C, 0, 0, 0,
          0}},
        {{"--forward", "--hex", "--key-a", "--key", "fFfFfFfFfFf"},
         {0xAA, 0x10, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0x0F}},
    };
    for (const auto& test : cases) {
        EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
        std::vector<std::string> args{"set"};
        args.insert(args.end(), test.options.begin(), test.options.end());
        SCOPED_TRACE(testing::PrintToString(args));

        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
        EXPECT_EQ(run.strOut, "emulated:" + std::to_string(id) + ": acknowledged\n");
        EXPECT_EQ(run.strErr, "");
        EXPECT_EQ(Written(id, Channel::Interrupt), std::vector<Bytes>{ConfigReport(test.command)});
        m_backend.Detach(id);
    }
}

TEST_F(CtlKeyFileTest, TheKeySendsTheSameBytesFromEachSource) {
    const struct {
        std::string strKey;  // as --key takes it
        std::string strFile; // the same key as a file holds it
        Bytes abKey;
    } cases[] = {
        {"0123456789AB", "0123456789ab\n", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB}},
        // Blanks around the line and blank lines do not count; CRLF lines are read as well.
        {"a1B2c3", "\n \t\r\n  a1b2C3 \t\r\n\n", {0xA1, 0xB2, 0xC3, 0, 0, 0}},
        // Fewer digits follow --key's rule: an odd last digit makes a byte alone.
        {"abc", "abc", {0xAB, 0x0C, 0, 0, 0, 0}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.strKey);
        Bytes command{0xAA, 0x10, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02};
        command.insert(command.end(), test.abKey.begin(), test.abKey.end());
        const std::string strPath = WriteKeyFile(test.strKey, test.strFile);

        for (const std::vector<std::string>& source : std::vector<std::vector<std::string>>{
                 {"--key", test.strKey}, {"--key-file", strPath}, {"--key-file", "-"}}) {
            SCOPED_TRACE(source[0] + " " + source[1]);
            const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
            std::vector<std::string> args{"set", "--key-b"};
            args.insert(args.end(), source.begin(), source.end());
            CRedirectedStdin input(CRedirectedStdin::PipeOf(test.strFile));

            const CRun run = Run(args);
            EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
            EXPECT_EQ(run.strErr, "");
            EXPECT_EQ(Written(id, Channel::Interrupt), std::vector<Bytes>{ConfigReport(command)});
            m_backend.Detach(id);
        }
    }
}

TEST_F(CtlKeyFileTest, AFileOthersCanReadIsUsedWithAWarning) {
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    for (const mode_t mode : {0640, 0604}) {
        const std::string strPath = WriteKeyFile(std::to_string(mode), "ffffffffffff\n", mode);
        const CRun run = Run({"set", "--key-file", strPath});
        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
        char szMode[8];
        std::snprintf(szMode, sizeof szMode, "%04o", mode);
        EXPECT_EQ(run.strErr, "tk318ctl: warning: --key-file " + strPath + ": mode " + szMode +
                                  " lets other users read the key; chmod go-r the file\n");
        EXPECT_EQ(run.strOut, "emulated:0: acknowledged\n");
    }
    EXPECT_EQ(Written(id, Channel::Interrupt).size(), 2u);
}

// Every bad key holds "b2c3", which no line may show.
TEST_F(CtlKeyFileTest, BadKeysNameTheOptionAndNeverShowTheKey) {
    WriteKeyFile("empty", "");
    WriteKeyFile("blank", " \n\t\n\r\n");
    WriteKeyFile("two-lines", "a1b2c3\nd4e5f6\n");
    WriteKeyFile("not-hex", "\n  a1b2c3d4e5fZ\n");
    WriteKeyFile("inner-blank", "a1b2c3 d4e5f6");
    WriteKeyFile("too-long", "a1b2c3d4e5f6a\n");
    WriteKeyFile("large", std::string(4096, '\n') + "a1b2c3");
    const struct {
        std::vector<std::string> args; // DIR stands for the test's directory
        std::string strStdin;
        std::string strError; // the one line on stderr, DIR replaced
    } cases[] = {
        // A path that opens nothing may be the key given in the wrong place.
        {{"--key-file", "DIR/missing"}, "", "--key-file: No such file or directory"},
        {{"--key-file", "DIR"}, "", "--key-file DIR: is a directory"},
        {{"--key-file", "DIR/empty"}, "", "--key-file DIR/empty: is empty"},
        {{"--key-file", "DIR/blank"}, "", "--key-file DIR/blank: holds no key"},
        {{"--key-file", "DIR/two-lines"},
         "",
         "--key-file DIR/two-lines: holds more than one line; a key file holds one line of up to "
         "12 hex digits"},
        {{"--key-file", "DIR/not-hex"},
         "",
         "--key-file DIR/not-hex: character 12 of the key is not a hex digit"},
        {{"--key-file", "DIR/inner-blank"},
         "",
         "--key-file DIR/inner-blank: character 7 of the key is not a hex digit"},
        {{"--key-file", "DIR/too-long"},
         "",
         "--key-file DIR/too-long: the key is 13 hex digits long; at most 12"},
        {{"--key-file", "DIR/large"},
         "",
         "--key-file DIR/large: is longer than 4096 bytes; a key file holds one line"},
        {{"--key-file", "-"}, "", "--key-file -: is empty"},
        {{"--key-file", "-"},
         "a1b2c3g\n",
         "--key-file -: character 7 of the key is not a hex digit"},
        {{"--key-file", "-"},
         "a1b2c3\na1b2c3\n",
         "--key-file -: holds more than one line; a key file holds one line of up to 12 hex "
         "digits"},
        {{"--key", "a1b2c3d4e5f6a"},
         "",
         "--key: the key is 13 hex digits long; at most 12 (see tk318ctl --help)"},
        {{"--key", "a1b2c3-d4"},
         "",
         "--key: character 7 of the key is not a hex digit (see tk318ctl --help)"},
        // A key written with blanks: the words CLI11 cannot place are not shown.
        {{"--key", "a1", "b2c3", "d4"},
         "",
         "arguments were not expected (not shown, as they may hold the key) (see tk318ctl "
         "--help)"},
        {{"--key", "a1b2c3", "--key-file", "-"},
         "a1b2c3",
         "--key excludes --key-file (see tk318ctl --help)"},
        {{"--key-file", ""},
         "",
         "--key-file: needs a path, or - for standard input (see tk318ctl --help)"},
    };
    const auto replaceDir = [this](std::string text) {
        for (size_t pos; (pos = text.find("DIR")) != std::string::npos;)
            text.replace(pos, 3, m_strDir);
        return text;
    };
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    for (const auto& test : cases) {
        for (const bool bJson : {false, true}) {
            std::vector<std::string> args{"set"};
            if (bJson)
                args.insert(args.begin(), "--json");
            for (const std::string& arg : test.args)
                args.push_back(replaceDir(arg));
            SCOPED_TRACE(testing::PrintToString(args));
            CRedirectedStdin input(CRedirectedStdin::PipeOf(test.strStdin));

            const CRun run = Run(args);
            EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
            EXPECT_EQ(run.strErr, "tk318ctl: " + replaceDir(test.strError) + "\n");
            EXPECT_EQ((run.strOut + run.strErr).find("b2c3"), std::string::npos);
            if (bJson && !run.strOut.empty()) {
                EXPECT_EQ(ParseJson(run.strOut)["exit"].toInt(), CTL_EXIT_USAGE);
            }
        }
    }
    EXPECT_EQ(m_backend.OpenCount(), 0u);
    EXPECT_TRUE(m_backend.Device(id).WrittenReports().empty());
}

TEST_F(CtlKeyFileTest, AKeyIsNotTypedIntoATerminal) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    m_backend.AttachReader();
    {
        CRedirectedStdin input(terminal);
        const CRun run = Run({"set", "--key-file", "-"});
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strErr, "tk318ctl: --key-file -: standard input is a terminal, where the "
                              "key would show; pipe it in or name a file\n");
    }
    close(master);
    EXPECT_EQ(m_backend.OpenCount(), 0u);
}

TEST_F(CtlCommandTest, BadInputNamesTheOptionAndSendsNothing) {
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    const struct {
        std::vector<std::string> args;
        std::string strNamed;
    } cases[] = {
        {{"set", "--pages", "0-16"}, "--pages"},
        {{"set", "--pages", "16"}, "--pages"},
        {{"set", "--pages", "3-"}, "--pages"},
        {{"set", "--pages", "+1-2"}, "--pages"},
        {{"set", "--blocks", "0-256"}, "--blocks"},
        {{"set", "--blocks", "a-b"}, "--blocks"},
        {{"set", "--key", "0123456789abc"}, "--key"},
        {{"set", "--key", "12g4"}, "--key"},
        {{"set", "--key", "12 4"}, "--key"},
        {{"set", "--timeout", "0"}, "--timeout"},
        {{"set", "--timeout", "soon"}, "--timeout"},
        {{"set", "--forward", "--reverse"}, "--reverse"},
        {{"set", "--all", "--device", "emulated:0"}, "--all"},
        {{"set", "--speed"}, "arguments were not expected"},
        {{"baud", "-1"}, "RATE"},
        {{"baud", "4294967296"}, "RATE"},
        {{"baud", "96OO"}, "RATE"},
        {{"baud", "0x2580"}, "RATE"},
        {{"baud", "0"}, "RATE"},
        {{"monitor", "--all"}, "--all"},
        {{"list", "--device", "emulated:0"}, "--device"},
        {{"set", "--device", ""}, "--device"},
        {{"set", "--config", "-"}, "--config: takes a file, not standard input"},
        {{"baud", "--device="}, "--device"},
        {{}, "a command is required"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.args));
        const CRun run = Run(test.args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strOut, "");
        EXPECT_NE(run.strErr.find(test.strNamed), std::string::npos) << run.strErr;
        EXPECT_EQ(std::count(run.strErr.begin(), run.strErr.end(), '\n'), 1) << run.strErr;
    }
    EXPECT_EQ(m_backend.OpenCount(), 0u);
    EXPECT_TRUE(m_backend.Device(id).WrittenReports().empty());
}

TEST_F(CtlCommandTest, SetReportsHowTheReaderAnswered) {
    const std::string strUnrelated =
        ": unrelated report while waiting for the answer: 01 02 AA 11 00\n";
    const struct {
        ReaderAnswer nAnswer;
        Bytes abCustom;
        int nExitCode;
        std::string strMessage;
        std::string strNote; // a line on stderr before the outcome's
    } cases[] = {
        {ReaderAnswer::Acknowledge, {}, CTL_EXIT_DONE, "acknowledged", ""},
        {ReaderAnswer::Custom,
         {0x01, 0x03, 0xAA, 0x10, 0x00, 0x55},
         CTL_EXIT_DONE,
         "acknowledged",
         ""},
        {ReaderAnswer::Fail,
         {},
         CTL_EXIT_READER_FAILED,
         "the reader answered with a failure: 01 03 AA 10 01",
         ""},
        // Only the acknowledgement's shape answers; another id-1 report is shown as
        // unrelated, and one of another id not at all, while the wait goes on to its end.
        {ReaderAnswer::Custom,
         {0x01, 0x02, 0xAA, 0x11},
         CTL_EXIT_TIMEOUT,
         "no answer within 0.2 s",
         strUnrelated},
        {ReaderAnswer::Custom,
         {0x02, 0x03, 0xAA, 0x10, 0x00},
         CTL_EXIT_TIMEOUT,
         "no answer within 0.2 s",
         ""},
        {ReaderAnswer::Silent, {}, CTL_EXIT_TIMEOUT, "no answer within 0.2 s", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.abCustom));
        const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
        m_backend.Device(id).SetAnswer(test.nAnswer, test.abCustom);

        const CRun run = Run({"set", "--timeout", "0.2"});

        EXPECT_EQ(run.nExitCode, test.nExitCode);
        const std::string strPath = "emulated:" + std::to_string(id);
        const std::string strLine = strPath + ": " + test.strMessage + "\n";
        const std::string strNote =
            test.strNote.empty() ? "" : "tk318ctl: " + strPath + test.strNote;
        EXPECT_EQ(test.nExitCode == CTL_EXIT_DONE ? run.strOut : run.strErr,
                  test.nExitCode == CTL_EXIT_DONE ? strLine : strNote + "tk318ctl: " + strLine);
        m_backend.Detach(id);
    }
}

TEST_F(CtlCommandTest, UnaskedReportsDoNotTakeTheAcknowledgementsPlace) {
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    CEmulatedDevice& device = m_backend.Device(id);
    device.SetAnswer(ReaderAnswer::Silent);
    // A reader that reports other things on id 1 sends two of them before it answers.
    std::thread reader([&] {
        AwaitWrites(id, 1);
        device.QueueInputReport({0x01, 0x05, 0x12, 0x34, 0x56, 0x78, 0x9A});
        device.QueueInputReport({0x01});
        device.QueueInputReport({0x01, 0x03, 0xAA, 0x10, 0x00});
    });
    const CRun run = Run({"set"});
    reader.join();
    EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(run.strOut, "emulated:0: acknowledged\n");
    EXPECT_EQ(run.strErr,
              "tk318ctl: emulated:0: unrelated report while waiting for the answer: 01 05 12 34 56 "
              "78 9A\n"
              "tk318ctl: emulated:0: unrelated report while waiting for the answer: 01\n");
}

TEST_F(CtlCommandTest, TheWaitEndsAtTheTimeoutGiven) {
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    m_backend.Device(id).SetAnswer(ReaderAnswer::Silent);
    // The first run in a process also pays for what happens once (symbols bound, pages touched,
    // and under an emulator the code translated), which is no part of the wait: not timed.
    EXPECT_EQ(Run({"set", "--timeout", "0.01"}).nExitCode, CTL_EXIT_TIMEOUT);
    for (const int nMilliseconds : {10, 210}) {
        SCOPED_TRACE(nMilliseconds);
        const auto start = std::chrono::steady_clock::now();
        const CRun run = Run({"set", "--timeout", std::to_string(nMilliseconds / 1000.0)});
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(run.nExitCode, CTL_EXIT_TIMEOUT);
        EXPECT_GE(elapsed, std::chrono::milliseconds(nMilliseconds));
        EXPECT_LT(elapsed, std::chrono::milliseconds(nMilliseconds + 40));
    }
}

TEST_F(CtlCommandTest, AllReportsEveryReaderAndEndsWithTheFirstFailure) {
    const EmulatedHidBackend::DeviceId first = m_backend.AttachReader();
    const EmulatedHidBackend::DeviceId second = m_backend.AttachReader();
    const EmulatedHidBackend::DeviceId third = m_backend.AttachReader();
    m_backend.AttachDevice(0x046D, 0xC52B, "a receiver that is no reader");
    m_backend.Device(second).SetAnswer(ReaderAnswer::Fail);
    m_backend.Device(third).SetAnswer(ReaderAnswer::Silent);

    const CRun run = Run({"--json", "set", "--all", "--timeout", "0.2"});
    EXPECT_EQ(run.nExitCode, CTL_EXIT_READER_FAILED);
    for (const auto id : {first, second, third})
        EXPECT_EQ(Written(id, Channel::Interrupt).size(), 1u) << id;
    const QJsonObject document = ParseJson(run.strOut);
    EXPECT_EQ(document["exit"].toInt(), CTL_EXIT_READER_FAILED);
    const QJsonArray readers = document["readers"].toArray();
    ASSERT_EQ(readers.size(), 3);
    const int expected[] = {CTL_EXIT_DONE, CTL_EXIT_READER_FAILED, CTL_EXIT_TIMEOUT};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readers[i]["path"].toString().toStdString(), "emulated:" + std::to_string(i));
        EXPECT_EQ(readers[i]["exit"].toInt(), expected[i]);
    }
    EXPECT_EQ(readers[0]["answer"].toString(), "01 03 AA 10 00");
    // Each failure also gets its line for people.
    EXPECT_NE(run.strErr.find("tk318ctl: emulated:1: the reader answered with a failure"),
              std::string::npos);
    EXPECT_NE(run.strErr.find("tk318ctl: emulated:2: no answer within 0.2 s"), std::string::npos);

    const CRun baud = Run({"baud", "--all", "19200"});
    EXPECT_EQ(baud.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(baud.strOut, "emulated:0: baud rate set to 19200\nemulated:1: baud rate set to "
                           "19200\nemulated:2: baud rate set to 19200\n");
    for (const auto id : {first, second, third})
        EXPECT_EQ(m_backend.Device(id).BaudRate(), 19200u);
}

// An unplug during the run renumbers the readers after it; each is still told apart by its node.
// Every reader is told at once: silent ones cost one timeout together, not one each. The lines
// and the exit code still follow the node order, whichever reader answered first.
TEST_F(CtlCommandTest, AllTellsEveryReaderAtOnceAndReportsInNodeOrder) {
    const ReaderAnswer answers[] = {ReaderAnswer::Acknowledge, ReaderAnswer::Silent,
                                    ReaderAnswer::Acknowledge, ReaderAnswer::Fail,
                                    ReaderAnswer::Silent,      ReaderAnswer::Acknowledge};
    for (const ReaderAnswer nAnswer : answers)
        m_backend.AttachReader("", nAnswer);
    const auto timeout = std::chrono::milliseconds(1000);
    for (const bool bJson : {false, true}) {
        SCOPED_TRACE(bJson ? "--json" : "text");
        std::vector<std::string> args{"set", "--all", "--timeout", "1"};
        if (bJson)
            args.insert(args.begin(), "--json");
        const auto start = std::chrono::steady_clock::now();
        const CRun run = Run(args);
        const auto elapsed = std::chrono::steady_clock::now() - start;

        // The silent ones waited their whole timeout, side by side.
        EXPECT_GE(elapsed, timeout);
        EXPECT_LT(elapsed, timeout * 3 / 2);
        // The first in node order that did not succeed, not the first to end (the failure).
        EXPECT_EQ(run.nExitCode, CTL_EXIT_TIMEOUT);
        EXPECT_EQ(run.strErr, "tk318ctl: emulated:1: no answer within 1 s\n"
                              "tk318ctl: emulated:3: the reader answered with a failure: "
                              "01 03 AA 10 01\n"
                              "tk318ctl: emulated:4: no answer within 1 s\n");
        if (!bJson) {
            EXPECT_EQ(run.strOut, "emulated:0: acknowledged\nemulated:2: acknowledged\n"
                                  "emulated:5: acknowledged\n");
            continue;
        }
        const QJsonArray readers = ParseJson(run.strOut)["readers"].toArray();
        ASSERT_EQ(readers.size(), 6);
        const int exits[] = {CTL_EXIT_DONE,          CTL_EXIT_TIMEOUT, CTL_EXIT_DONE,
                             CTL_EXIT_READER_FAILED, CTL_EXIT_TIMEOUT, CTL_EXIT_DONE};
        for (int i = 0; i < readers.size(); ++i) {
            EXPECT_EQ(readers[i]["path"].toString().toStdString(), "emulated:" + std::to_string(i));
            EXPECT_EQ(readers[i]["exit"].toInt(), exits[i]) << i;
        }
    }
}

// A backend on which one reader goes just after it was listed, before anything opens it.
class CVanishingReaderBackend : public EmulatedHidBackend {
public:
    std::vector<HidDeviceInfo> EnumerateDevices(uint16_t vid, uint16_t pid) override {
        std::vector<HidDeviceInfo> listed = EmulatedHidBackend::EnumerateDevices(vid, pid);
        Detach(m_nGoing);
        return listed;
    }

    DeviceId m_nGoing = -1;
};

TEST_F(CtlCommandTest, AllReportsEachReaderByItsOwnNodeWhenOneGoes) {
    CVanishingReaderBackend backend;
    const EmulatedHidBackend::DeviceId first = backend.AttachReader("", ReaderAnswer::Silent);
    backend.m_nGoing = backend.AttachReader();
    const EmulatedHidBackend::DeviceId third = backend.AttachReader();
    const CRun run = Run({"set", "--all", "--timeout", "0.2"}, nullptr, &backend);

    EXPECT_EQ(run.nExitCode, CTL_EXIT_TIMEOUT);
    EXPECT_EQ(run.strOut, "emulated:2: acknowledged\n");
    EXPECT_EQ(run.strErr, "tk318ctl: emulated:0: no answer within 0.2 s\n"
                          "tk318ctl: emulated:1: the reader is gone\n");
    for (const auto& [id, nWrites] : {std::pair{first, 1u}, {backend.m_nGoing, 0u}, {third, 1u}})
        EXPECT_EQ(backend.Device(id).WrittenReports().size(), nWrites) << id;
}

TEST_F(CtlCommandTest, BaudAnswersThatHoldNoRateAreTransferFailures) {
    const struct {
        std::optional<Bytes> answer;
        int nExitCode;
        std::string strLine;
    } cases[] = {
        {Bytes{0xFE, 0x00, 0x00, 0x25, 0x80}, CTL_EXIT_DONE, "9600\n"},
        {Bytes{0xFE}, CTL_EXIT_IO_ERROR,
         "tk318ctl: emulated:0: reading the baud rate failed: the answer FE is no baud rate "
         "report\n"},
        {Bytes{0xFE, 0x00, 0x25}, CTL_EXIT_IO_ERROR,
         "tk318ctl: emulated:0: reading the baud rate failed: the answer FE 00 25 is no baud "
         "rate report\n"},
        {Bytes{0x01, 0x12, 0x34, 0x56, 0x78}, CTL_EXIT_IO_ERROR,
         "tk318ctl: emulated:0: reading the baud rate failed: the answer 01 12 34 56 78 is no "
         "baud rate report\n"},
        {Bytes{}, CTL_EXIT_IO_ERROR,
         "tk318ctl: emulated:0: reading the baud rate failed: no report within the timeout\n"},
    };
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(*test.answer));
        m_backend.Device(id).SetBaudRateAnswer(test.answer);
        const CRun run = Run({"baud"});
        EXPECT_EQ(run.nExitCode, test.nExitCode);
        EXPECT_EQ(test.nExitCode == CTL_EXIT_DONE ? run.strOut : run.strErr, test.strLine);
        EXPECT_EQ(run.strOut.empty(), test.nExitCode != CTL_EXIT_DONE);
    }
}

TEST_F(CtlCommandTest, AFailedWriteToStdoutEndsWithAnIoError) {
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    m_backend.AttachReader();
    m_backend.Device(id).SetReadTimeout(std::chrono::milliseconds(20));
    const std::string strLost = "tk318ctl: writing the output failed\n";
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"list"},
                                               {"--json", "list"},
                                               {"set", "--all"},
                                               {"--json", "set", "--all"},
                                               {"baud", "--device", "emulated:0"},
                                               {"baud", "--all", "1200"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const size_t nWrittenToSecond = m_backend.Device(id + 1).WrittenReports().size();
        CFailingOutput failing;
        std::ostream out(&failing);
        const CRun run = Run(args, &out);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_IO_ERROR);
        EXPECT_EQ(run.strErr, strLost);
        // With --all every reader is told at once; the lines come after, and end at the first
        // that cannot be printed.
        const bool bSecondReached = std::find(args.begin(), args.end(), "--all") != args.end();
        EXPECT_EQ(m_backend.Device(id + 1).WrittenReports().size() > nWrittenToSecond,
                  bSecondReached);
    }

    // monitor stops at the first report it cannot print instead of reading on in vain.
    CFailingOutput failing;
    std::ostream out(&failing);
    std::atomic<bool> bEnded = false;
    std::thread watchdog([&] {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (uint64_t nReads = 0; !bEnded && std::chrono::steady_clock::now() < giveUp;) {
            // Each read may be the monitor's: a report sent now reaches it.
            if (m_backend.Device(id).ReadCount() != nReads) {
                nReads = m_backend.Device(id).ReadCount();
                m_backend.Device(id).QueueInputReport({0x01, 0x02});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        m_nStopSignal = SIGINT;
    });
    const CRun run = Run({"monitor", "--device", "emulated:0"}, &out);
    bEnded = true;
    watchdog.join();
    EXPECT_EQ(run.nExitCode, CTL_EXIT_IO_ERROR);
    EXPECT_EQ(run.strErr, "tk318ctl: monitoring emulated:0; Ctrl+C ends\n" + strLost);
}

TEST_F(CtlCommandTest, AStopSignalEndsTheWaitAndPrintsNoMore) {
    const EmulatedHidBackend::DeviceId first = m_backend.AttachReader();
    const EmulatedHidBackend::DeviceId second = m_backend.AttachReader();
    const EmulatedHidBackend::DeviceId third = m_backend.AttachReader();
    m_backend.Device(second).SetAnswer(ReaderAnswer::Silent);
    for (const int nSignal : {SIGINT, SIGTERM}) {
        for (const bool bJson : {false, true}) {
            SCOPED_TRACE(testing::Message() << nSignal << (bJson ? " --json" : ""));
            const size_t nWritten = Written(second, Channel::Interrupt).size();
            m_nStopSignal = 0;
            std::thread stop([&] {
                AwaitWrites(second, nWritten + 1);
                m_nStopSignal = nSignal;
            });
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::string> args{"set", "--all", "--timeout", "60"};
            if (bJson)
                args.insert(args.begin(), "--json");
            const CRun run = Run(args);
            const auto elapsed = std::chrono::steady_clock::now() - start;
            stop.join();

            EXPECT_EQ(run.nExitCode, 128 + nSignal);
            EXPECT_LT(elapsed, std::chrono::seconds(2));
            // Every reader was told at once; no line is begun once the stop came.
            EXPECT_EQ(run.strOut, "");
            EXPECT_EQ(run.strErr, "");
        }
    }
    for (const EmulatedHidBackend::DeviceId id : {first, third})
        EXPECT_EQ(Written(id, Channel::Interrupt).size(), 4u) << id;
}

TEST(CtlReadersTest, ANodeMatchesByAnyNameOfIt) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tk318ctl-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("/dev/null", folder / "reader");
    std::ofstream(folder / "file") << "x";
    std::filesystem::create_symlink(folder / "file", folder / "file-link");
    const struct {
        std::filesystem::path given;
        std::string strNode;
        bool bSame;
    } cases[] = {
        {"/dev/null", "/dev/null", true},
        {folder / "reader", "/dev/null", true}, // a symlink to the device node
        {"/dev/../dev/null", "/dev/null", true},
        {folder / "reader", "/dev/zero", false},
        {"/dev/zero", "/dev/null", false},
        {folder / "file-link", (folder / "file").string(), true},
        {folder / "file", "/dev/null", false},
        {folder / "missing", "/dev/null", false},
        {"emulated:0", "emulated:0", true},
        {"emulated:1", "emulated:0", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.given.string() + " " + test.strNode);
        EXPECT_EQ(IsSameNode(test.given.string(), test.strNode), test.bSame);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(CtlCommandTest, ReaderChoice) {
    const EmulatedHidBackend::DeviceId first = m_backend.AttachReader();
    const EmulatedHidBackend::DeviceId second = m_backend.AttachReader();

    const CRun several = Run({"set"});
    EXPECT_EQ(several.nExitCode, CTL_EXIT_USAGE);
    EXPECT_EQ(several.strErr, "tk318ctl: 2 readers attached; pick one with --device PATH (see "
                              "tk318ctl list) or use --all\n");
    EXPECT_EQ(m_backend.OpenCount(), 0u);

    const CRun chosen = Run({"set", "--device", "emulated:1"});
    EXPECT_EQ(chosen.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(chosen.strOut, "emulated:1: acknowledged\n");
    EXPECT_TRUE(Written(first, Channel::Interrupt).empty());
    EXPECT_EQ(Written(second, Channel::Interrupt).size(), 1u);

    for (const auto& args : std::vector<std::vector<std::string>>{
             {"set", "--device", "/dev/hidraw9"}, {"baud", "--device", "emulated:7"}}) {
        const CRun missing = Run(args);
        EXPECT_EQ(missing.nExitCode, CTL_EXIT_NO_READER);
        EXPECT_EQ(missing.strErr, "tk318ctl: no reader at the --device given\n");
    }

    m_backend.Detach(first);
    m_backend.Detach(second);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"list"}, {"set"}, {"set", "--all"}, {"baud"}, {"baud", "9600"}, {"monitor"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CRun none = Run(args);
        EXPECT_EQ(none.nExitCode, CTL_EXIT_NO_READER);
        EXPECT_EQ(none.strErr, "tk318ctl: no reader attached\n");
        EXPECT_EQ(none.strOut, "");
    }
    const QJsonObject document = ParseJson(Run({"--json", "list"}).strOut);
    EXPECT_EQ(document["exit"].toInt(), CTL_EXIT_NO_READER);
    EXPECT_EQ(document["error"].toString(), "no reader attached");
}

TEST_F(CtlCommandTest, FailuresOfTheDeviceEndWithTheirCode) {
    const struct {
        const char* pWhat;
        void (*inject)(EmulatedHidBackend&, CEmulatedDevice&);
        std::vector<std::string> args;
        int nExitCode;
        std::string strMessage;
    } cases[] = {
        {"open denied",
         [](EmulatedHidBackend& backend, CEmulatedDevice&) {
             backend.FailNextOpen(HID_DEVICE_PERMISSION_DENIED);
         },
         {"set"},
         CTL_EXIT_IO_ERROR,
         "permission denied on the reader's device node. The reader needs the udev rule that "
         "this program's package installs: '" TK318_UDEV_RULE_FILE "'. Without the package, "
         "copy the rule from the sources and have udev read it: 'sudo cp res/60-tk318.rules "
         "/etc/udev/rules.d/' and 'sudo udevadm control --reload'. Then unplug the reader and "
         "plug it in again."},
        {"reader gone before the open",
         [](EmulatedHidBackend& backend, CEmulatedDevice&) {
             backend.FailNextOpen(HID_DEVICE_NOT_FOUND);
         },
         {"baud"},
         CTL_EXIT_NO_READER,
         "the reader is gone"},
        {"open fails otherwise",
         [](EmulatedHidBackend& backend, CEmulatedDevice&) {
             backend.FailNextOpen(HID_DEVICE_UNKNOWN_ERROR);
         },
         {"monitor"},
         CTL_EXIT_IO_ERROR,
         "cannot open the reader: unknown error"},
        {"write fails",
         [](EmulatedHidBackend&, CEmulatedDevice& device) { device.SetFailWrites(true); },
         {"set"},
         CTL_EXIT_IO_ERROR,
         "writing the command failed"},
        {"read fails",
         [](EmulatedHidBackend&, CEmulatedDevice& device) { device.SetFailReads(true); },
         {"set"},
         CTL_EXIT_IO_ERROR,
         "reading the answer failed: transfer failed"},
        {"control transfers fail",
         [](EmulatedHidBackend&, CEmulatedDevice& device) { device.SetFailControlTransfers(true); },
         {"baud"},
         CTL_EXIT_IO_ERROR,
         "reading the baud rate failed: transfer failed"},
        {"control transfers fail",
         [](EmulatedHidBackend&, CEmulatedDevice& device) { device.SetFailControlTransfers(true); },
         {"baud", "1200"},
         CTL_EXIT_IO_ERROR,
         "setting the baud rate failed: transfer failed"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pWhat);
        const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
        test.inject(m_backend, m_backend.Device(id));
        const CRun run = Run(test.args);
        EXPECT_EQ(run.nExitCode, test.nExitCode);
        EXPECT_EQ(run.strErr,
                  "tk318ctl: emulated:" + std::to_string(id) + ": " + test.strMessage + "\n");
        EXPECT_EQ(run.strOut, "");
        m_backend.Detach(id);
    }
}

TEST_F(CtlCommandTest, BaudReadsAndWritesTheControlReports) {
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    EXPECT_EQ(Run({"baud"}).strOut, "2400\n");

    const CRun set = Run({"baud", "4294967295"});
    EXPECT_EQ(set.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(set.strOut, "emulated:0: baud rate set to 4294967295\n");
    Bytes report(61, 0x00);
    report[0] = 0xFD;
    std::fill_n(report.begin() + 1, 4, 0xFF);
    EXPECT_EQ(Written(id, Channel::Control), std::vector<Bytes>{report});

    const CRun read = Run({"--json", "baud"});
    EXPECT_EQ(read.nExitCode, CTL_EXIT_DONE);
    const QJsonObject reader = ParseJson(read.strOut)["readers"].toArray().at(0).toObject();
    EXPECT_EQ(reader["baud"].toInteger(), 4294967295);
    EXPECT_EQ(reader["path"].toString(), "emulated:0");
}

TEST_F(CtlCommandTest, ListShowsDeviceStringsEscapedAndJsonAsTheyAre) {
    m_backend.AttachReader("\x1b[31mRed\x1b[0m", "a\tb\nc \"q\" \\ \x7f \xc2\x9b",
                           "\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9\xff");
    const CRun run = Run({"list"});
    EXPECT_EQ(run.strOut, "emulated:0\t\\x1B[31mRed\\x1B[0m\ta\\tb\\nc \"q\" \\\\ \\x7F \\u009B\t"
                          "\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9\\xFF\temulated-port-0\n");
    const QJsonObject reader = ParseJson(Run({"--json", "list"}).strOut)["readers"][0].toObject();
    EXPECT_EQ(reader["manufacturer"].toString(), QString("\x1b[31mRed\x1b[0m"));
    EXPECT_EQ(reader["product"].toString(), QString::fromUtf8("a\tb\nc \"q\" \\ \x7f \xc2\x9b"));
}

TEST(CtlLocaleTest, DeviceStringsDecodeWithoutALocaleSet) {
    for (const char* pszName : {"LC_ALL", "LC_CTYPE", "LANG"})
        unsetenv(pszName);
    UseUtf8CharacterLocale();
    wchar_t text[8] = {};
    EXPECT_EQ(std::mbstowcs(text, "\xe4\xb8\xad\xc3\xa9", 8), 2u);
    EXPECT_EQ(text[0], L'\u4e2d');
    setenv("LANG", "C", 1);
    UseUtf8CharacterLocale();
    EXPECT_EQ(std::mbstowcs(text, "\xc3\xa9", 8), 1u);
    std::setlocale(LC_CTYPE, "C");
}

TEST_F(CtlCommandTest, ReportsLongerThanDeclaredComeWhole) {
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    CEmulatedDevice& device = m_backend.Device(id);
    Bytes acknowledgement(100, 0x5A);
    std::copy_n(Bytes{0x01, 0x03, 0xAA, 0x10, 0x00}.begin(), 5, acknowledgement.begin());
    device.SetAnswer(ReaderAnswer::Custom, acknowledgement);
    EXPECT_EQ(Run({"set"}).strOut, "emulated:0: acknowledged\n");

    device.SetReadTimeout(std::chrono::milliseconds(20));
    CRun run{};
    const uint64_t nReadsBefore = device.ReadCount();
    std::thread monitor([&] { run = Run({"monitor"}); });
    while (device.ReadCount() == nReadsBefore)
        std::this_thread::yield();
    device.QueueInputReport(acknowledgement);
    while (device.PendingInputReports() > 0)
        std::this_thread::yield();
    const uint64_t nReads = device.ReadCount();
    while (device.ReadCount() == nReads)
        std::this_thread::yield();
    m_nStopSignal = SIGINT;
    monitor.join();
    EXPECT_NE(run.strOut.find("  " + FormatReportBytes(acknowledgement) + "\n"), std::string::npos)
        << run.strOut;
}

TEST_F(CtlCommandTest, ListShowsEachReader) {
    m_backend.AttachReader();
    m_backend.AttachDevice(0x10C4, 0xEA60, "a bridge of the same maker");
    m_backend.AttachReader();

    const CRun run = Run({"list"});
    EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(run.strOut, "emulated:0\tEmulated\tTK318 emulated reader\tEMU0\temulated-port-0\n"
                          "emulated:2\tEmulated\tTK318 emulated reader\tEMU2\temulated-port-2\n");

    const QJsonArray readers = ParseJson(Run({"--json", "list"}).strOut)["readers"].toArray();
    ASSERT_EQ(readers.size(), 2);
    EXPECT_EQ(readers[1].toObject(), (QJsonObject{{"path", "emulated:2"},
                                                  {"manufacturer", "Emulated"},
                                                  {"product", "TK318 emulated reader"},
                                                  {"serial", "EMU2"},
                                                  {"port", "emulated-port-2"}}));
}

TEST_F(CtlCommandTest, MonitorPrintsEachReportUntilStopped) {
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    CEmulatedDevice& device = m_backend.Device(id);
    device.SetReadTimeout(std::chrono::milliseconds(20));
    // A read begun: the monitor's connection is open and the reports sent now reach it.
    const auto waitForNextRead = [&device] {
        const uint64_t nReads = device.ReadCount();
        while (device.ReadCount() == nReads)
            std::this_thread::yield();
    };

    for (const bool bJson : {false, true}) {
        SCOPED_TRACE(bJson);
        m_nStopSignal = 0;
        CRun run{};
        std::thread monitor([&] {
            run = Run(bJson ? std::vector<std::string>{"--json", "monitor"}
                            : std::vector<std::string>{"monitor"});
        });
        waitForNextRead();
        if (bJson) {
            device.QueueInputReport({0x01, 0x02});
        } else {
            device.QueueInputReport({0x01, 0x03, 0xAA, 0x10, 0x00});
            device.QueueInputReport({0xFE, 0x00});
        }
        // Every report taken, then one more read begun: the last report has been printed.
        while (device.PendingInputReports() > 0)
            std::this_thread::yield();
        waitForNextRead();
        m_nStopSignal = SIGINT;
        monitor.join();

        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
        EXPECT_EQ(run.strErr, "tk318ctl: monitoring emulated:0; Ctrl+C ends\n");
        if (bJson) {
            const QJsonObject line = ParseJson(run.strOut);
            EXPECT_EQ(line["report"].toString(), "01 02");
            EXPECT_TRUE(std::regex_match(line["time"].toString().toStdString(),
                                         std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")));
        } else {
            EXPECT_TRUE(std::regex_match(
                run.strOut, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  01 03 AA 10 00\n)"
                                       R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  FE 00\n)")))
                << run.strOut;
        }
    }

    // An unplug ends the monitor with an I/O error instead of a hang.
    std::thread unplug([&] {
        waitForNextRead();
        m_backend.Detach(id);
    });
    m_nStopSignal = 0;
    const CRun gone = Run({"monitor"});
    unplug.join();
    EXPECT_EQ(gone.nExitCode, CTL_EXIT_IO_ERROR);
    EXPECT_EQ(gone.strErr, "tk318ctl: monitoring emulated:0; Ctrl+C ends\n"
                           "tk318ctl: emulated:0: reading failed: device removed\n");
}

// The lines of a help's section HEADING, up to the next blank line.
std::vector<std::string> HelpSection(const std::string& strHelp, const std::string& strHeading) {
    std::vector<std::string> lines;
    std::istringstream help(strHelp);
    std::string strLine;
    bool bIn = false;
    while (std::getline(help, strLine)) {
        if (bIn && strLine.empty())
            break;
        if (bIn)
            lines.push_back(strLine);
        bIn = bIn || strLine == strHeading;
    }
    return lines;
}

// What comes before the two blanks that part a line's name from its meaning.
std::vector<std::string> HelpNames(const std::vector<std::string>& lines) {
    std::vector<std::string> names;
    for (const std::string& strLine : lines) {
        const size_t nStart = strLine.find_first_not_of(' ');
        if (nStart == 2)
            names.push_back(strLine.substr(nStart, strLine.find("  ", nStart) - nStart));
    }
    return names;
}

TEST_F(CtlCommandTest, EachHelpTellsWhatTheCommandTakesAndHowItCanEnd) {
    using Names = std::vector<std::string>;
    const struct {
        std::vector<std::string> args;
        Names shared;    // options of the tool that the command takes too
        Names exitCodes; // as its table writes them
    } cases[] = {
        {{"--help"}, {}, {"0", "1", "2", "3", "4", "5", "6", "130, 143"}},
        {{"list", "--help"}, {"--json", "--emulate [=N]"}, {"0", "2", "3", "5"}},
        {{"set", "--help"},
         {"--json", "--config FILE", "--emulate [=N]", "--emulate-answer ack|fail|silent"},
         {"0", "1", "2", "3", "4", "5", "6", "130, 143"}},
        {{"baud", "-h"}, {"--json", "--emulate [=N]"}, {"0", "2", "3", "5", "130, 143"}},
        {{"monitor", "--help"}, {"--json", "--emulate [=N]"}, {"0", "2", "3", "5"}},
        {{"watch", "--help"},
         {"--json", "--config FILE", "--emulate [=N]", "--emulate-answer ack|fail|silent"},
         {"0", "1, 3, 4, 6", "2", "5", "130, 143"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.args));
        const CRun run = Run(test.args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
        EXPECT_EQ(HelpNames(HelpSection(run.strOut, "Options of tk318ctl that work here too:")),
                  test.shared)
            << run.strOut;
        EXPECT_EQ(HelpNames(HelpSection(run.strOut, "Exit codes:")), test.exitCodes) << run.strOut;
        // A value is named by what it is, never by CLI11's word for its type.
        EXPECT_EQ(run.strOut.find(" TEXT"), std::string::npos) << run.strOut;
    }
    const std::string strSetHelp = Run({"set", "--help"}).strOut;
    for (const char* pText :
         {"--key HEX", "Other users can see it (ps, shell history): use --key-file",
          "--key-file PATH"})
        EXPECT_NE(strSetHelp.find(pText), std::string::npos) << pText;
}

// Settings files beside the key files, in the same directory of the test's own.
class CtlSettingsFileTest : public CtlKeyFileTest {
protected:
    // What set sends to a new reader with these arguments.
    Bytes SentBy(const std::vector<std::string>& args) {
        const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE) << run.strErr;
        const std::vector<Bytes> written = Written(id, Channel::Interrupt);
        m_backend.Detach(id);
        return written.size() == 1 ? written.front() : Bytes{};
    }
};

TEST_F(CtlSettingsFileTest, PrintConfigWritesAFileThatSendsTheSameBytes) {
    const std::string strKeyFile = WriteKeyFile("key", "0123456789AB\n");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--card-number", "--reverse", "--decimal", "--data", "--pages", "3-12", "--blocks",
         "4-200", "--key-b", "--timeout", "0.5"},
        {"--key-file", strKeyFile, "--pages", "7", "--all"},
        {"--forward", "--hex", "--key-a", "--no-data", "--no-card-number"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<std::string> args{"set"};
        args.insert(args.end(), cases[i].begin(), cases[i].end());
        SCOPED_TRACE(testing::PrintToString(args));
        const Bytes sent = SentBy(args);

        args.push_back("--print-config");
        const uint32_t nOpened = m_backend.OpenCount();
        const CRun printed = Run(args);
        EXPECT_EQ(printed.nExitCode, CTL_EXIT_DONE);
        EXPECT_EQ(printed.strErr, "");
        EXPECT_EQ(m_backend.OpenCount(), nOpened); // nothing sent
        EXPECT_EQ(printed.strOut.find("0123456789AB"), std::string::npos) << printed.strOut;

        const std::string strFile = WriteKeyFile("settings-" + std::to_string(i), printed.strOut);
        EXPECT_EQ(SentBy({"set", "--config", strFile}), sent) << printed.strOut;
    }
}

TEST_F(CtlSettingsFileTest, TheCommandLineOutranksTheFile) {
    const std::string strKeyFile = WriteKeyFile("key", "A1A2A3\n");
    const std::string strFile =
        WriteKeyFile("settings", "reverse = true\ndecimal = true\npages = 1-2\nkey = 010203\n");
    EXPECT_EQ(SentBy({"set", "--config", strFile, "--forward", "--pages", "5"}),
              SentBy({"set", "--forward", "--decimal", "--pages", "5", "--key", "010203"}));
    EXPECT_EQ(SentBy({"set", "--config", strFile, "--key-file", strKeyFile}),
              SentBy({"set", "--reverse", "--decimal", "--pages", "1-2", "--key", "A1A2A3"}));
    // A mark of UTF-8 at the start, as some editors write, is no part of the first key.
    EXPECT_EQ(SentBy({"set", "--config", WriteKeyFile("marked", "\xEF\xBB\xBFreverse = true\n")}),
              SentBy({"set", "--reverse"}));
    // A key-file named in a file is found beside it.
    const std::string strNamesKey = WriteKeyFile("names-key", "key-file = key\n");
    EXPECT_EQ(SentBy({"set", "--config", strNamesKey}), SentBy({"set", "--key", "A1A2A3"}));
}

TEST_F(CtlSettingsFileTest, BadFilesNameTheFileTheLineAndTheOption) {
    const struct {
        const char* pszCommand;
        const char* pszText;
        const char* pszError; // after "tk318ctl: FILE:"
    } cases[] = {
        {"set", "reverse = true\n\n# note\npages = 0-16\n",
         "4: --pages: not START-STOP with numbers 0 to 15"},
        {"set", "revrse = true\n", "1: not \"option = value\" with an option's name"},
        {"set", "forward = false\n", "1: forward: a choice is made with true"},
        {"set", "forward = maybe\n", "1: forward: a choice is made with true"},
        {"set", "pages = 1\n[set]\nblocks = 2\n", "2: [set]: sections and dotted names"},
        {"set", "reverse = true\nforward = true\n", "2: --forward excludes --reverse"},
        {"set", "key = 12345678901234\n", "1: --key: the key is 14 hex digits long; at most 12"},
        {"set", "key = [12, 34]\n", "1: key: takes one value, not a list"},
        {"set", "pages = [1-2,\n3-4]\n", "1: pages: takes one value, not a list"},
        // A key given twice, apart or on lines one after another, and the line after a mark
        // of UTF-8 at the start.
        {"set", "pages = 1-2\nreverse = true\npages = 3-4\n",
         "3: pages: given again; line 1 gives it already"},
        {"set", "# keys\nkey = 123456\nkey = 123456\n",
         "3: key: given again; line 2 gives it already"},
        {"set", "\xEF\xBB\xBFreverse = true\npages = 0-16\n", "2: --pages: not START-STOP"},
        // A key written wrongly is not echoed as a name; control characters are escaped.
        {"set", "key 123456789abc\n", "1: not \"option = value\" with an option's name"},
        {"set", "[123456789abc]\n", "1: not \"option = value\" with an option's name"},
        {"set", "pages = \x1b[31m\n", "1: --pages: not START-STOP"},
        {"set", "timeout = 0\n", "1: --timeout: not a number of seconds"},
        {"set", "print-config = true\n", "1: print-config: is given on the command line"},
        {"set", "key-file = \"\"\n", "1: --key-file: needs a path"},
        {"set", "reverse = true\nkey-file = missing\n", "2: --key-file: No such file or directory"},
        {"watch", "pages = 2\ndevice = /dev/hidraw0\n", "2: device: watch has no option --device"},
        {"watch", "once = true\n", "1: once: is given on the command line"},
    };
    m_backend.AttachReader();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string strFile = WriteKeyFile("bad-" + std::to_string(i), cases[i].pszText);
        SCOPED_TRACE(cases[i].pszText);
        const CRun run = Run({cases[i].pszCommand, "--config", strFile});
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strErr.rfind("tk318ctl: " + strFile + ":" + cases[i].pszError, 0), 0u)
            << run.strErr;
        EXPECT_EQ(run.strErr.find("1234"), std::string::npos) << run.strErr; // no key shown
        EXPECT_EQ(run.strOut, "");
    }
    EXPECT_EQ(m_backend.OpenCount(), 0u);
    const CRun list = Run({"list", "--config", WriteKeyFile("list", "pages = 1\n")});
    EXPECT_EQ(list.nExitCode, CTL_EXIT_USAGE);
    EXPECT_EQ(list.strErr, "tk318ctl: --config is for set and watch (see tk318ctl --help)\n");
}

TEST_F(CtlSettingsFileTest, AKeyInTheFileMakesItASecret) {
    const std::string strOpen = WriteKeyFile("open", "pages = 1\nkey = 0102\n", 0644);
    const CRun open = Run({"set", "--config", strOpen, "--print-config", "--key-file", "-"});
    EXPECT_EQ(open.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(open.strErr, "tk318ctl: warning: --config " + strOpen +
                               ": mode 0644 lets other users read the key; chmod go-r the file\n");
    for (const auto& [strName, strText, mode] :
         {std::tuple{"own", "key = 0102\n", 0600}, std::tuple{"no-key", "pages = 1\n", 0644}}) {
        const CRun run =
            Run({"set", "--config", WriteKeyFile(strName, strText, mode), "--print-config"});
        EXPECT_EQ(run.strErr.find("warning"), std::string::npos) << run.strErr;
    }
}

// The key's digits where any value or name goes, on the command line and in a settings file
// (FILE), for set and watch (CMD), in text and JSON: no output holds four of them in a row.
TEST_F(CtlSettingsFileTest, NoMessageShowsTheKeyWhereverItIsGiven) {
    const std::string K = "A1B2C3D4E5F6";
    const struct {
        std::vector<std::string> args;
        std::string strFile; // the text of FILE
    } cases[] = {
        {{"CMD", "--pages", K}, ""},
        {{"CMD", "--pages=" + K}, ""},
        {{"CMD", "--blocks", K}, ""},
        {{"CMD", "--timeout", K}, ""},
        {{"CMD", "--key-file", K}, ""},
        {{"CMD", "--config", K}, ""},
        {{"CMD", "--key", K + "0"}, ""},
        {{"CMD", "--key", K.substr(0, 6), K.substr(6)}, ""},
        {{"CMD", "--reverse=" + K}, ""},
        {{"CMD", "--key-a=" + K}, ""},
        {{"CMD", K}, ""},
        {{"CMD", "--" + K}, ""},
        {{"CMD", "--key" + K}, ""},
        {{"CMD", "--emulate=" + K}, ""},
        {{"CMD", "--emulate-answer", K}, ""},
        {{"baud", K}, ""},
        {{"CMD", "--config", "FILE"}, "pages = " + K},
        {{"CMD", "--config", "FILE"}, "blocks = " + K},
        {{"CMD", "--config", "FILE"}, "timeout = " + K},
        {{"CMD", "--config", "FILE"}, "key-file = " + K},
        {{"CMD", "--config", "FILE"}, "key-a = " + K},
        {{"CMD", "--config", "FILE"}, "reverse = " + K},
        {{"CMD", "--config", "FILE"}, "key = " + K + "0"},
        {{"CMD", "--config", "FILE"}, "key = [" + K + ", 1]"},
        {{"CMD", "--config", "FILE"}, "pages = 1\npages = " + K},
        {{"CMD", "--config", "FILE"}, "key" + K + " = true"},
        {{"CMD", "--config", "FILE"}, K + " = true"},
        {{"CMD", "--config", "FILE"}, "key " + K},
        {{"CMD", "--config", "FILE"}, K},
        {{"CMD", "--config", "FILE"}, "[" + K + "]\npages = 1"},
        {{"CMD", "--config", "FILE"}, "set." + K + " = 1"},
        // CLI11 2.4 refuses a bad escape in quotes, naming the value.
        {{"CMD", "--config", "FILE"}, "key = \"" + K.substr(0, 6) + "\\q" + K.substr(6) + "\""},
        {{"CMD", "--config", "FILE"}, "pages = \"" + K + "\\q\""},
    };
    const auto showsKey = [&K](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        for (size_t at = 0; at + 4 <= K.size(); ++at)
            if (text.find(K.substr(at, 4)) != std::string::npos)
                return true;
        return false;
    };
    m_backend.AttachReader();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string strFile = WriteKeyFile("leak-" + std::to_string(i), cases[i].strFile);
        for (const char* pszCommand : {"set", "watch"}) {
            for (const bool bJson : {false, true}) {
                std::vector<std::string> args;
                if (bJson)
                    args.push_back("--json");
                for (const std::string& arg : cases[i].args)
                    args.push_back(arg == "CMD" ? pszCommand : arg == "FILE" ? strFile : arg);
                SCOPED_TRACE(testing::PrintToString(args) + " " + cases[i].strFile);
                const CRun run = Run(args);
                EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
                EXPECT_FALSE(showsKey(run.strOut + run.strErr)) << run.strOut << run.strErr;
            }
        }
    }
    EXPECT_EQ(m_backend.OpenCount(), 0u);
    // A reader named by the key's digits: none answers, and the message does not repeat them.
    for (const std::string& strDevice : {K, "serial:" + K, "port:" + K}) {
        const CRun run = Run({"set", "--device", strDevice});
        EXPECT_EQ(run.nExitCode, CTL_EXIT_NO_READER) << strDevice;
        EXPECT_FALSE(showsKey(run.strOut + run.strErr)) << run.strErr;
    }
}

// What is named as a file and is none (a FIFO that no one writes, a device) is refused at once.
TEST_F(CtlSettingsFileTest, ANamedFileThatIsNoRegularFileIsRefusedWithoutWaiting) {
    const std::string strFifo = m_strDir + "/fifo";
    ASSERT_EQ(mkfifo(strFifo.c_str(), 0600), 0);
    const std::string strNamesFifo = WriteKeyFile("names-fifo", "key-file = fifo\n");
    const struct {
        std::vector<std::string> args;
        std::string strError;
    } cases[] = {
        {{"set", "--config", strFifo},
         "--config " + strFifo + ": is not a regular file (a FIFO, a device or a socket)"},
        {{"watch", "--key-file", strFifo},
         "--key-file " + strFifo + ": is not a regular file (a FIFO, a device or a socket)"},
        {{"set", "--config", strNamesFifo},
         strNamesFifo + ":1: --key-file " + strFifo +
             ": is not a regular file (a FIFO, a device or a socket)"},
        {{"set", "--key-file", "/dev/null"},
         "--key-file /dev/null: is not a regular file (a FIFO, a device or a socket)"},
    };
    m_backend.AttachReader();
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.args));
        std::promise<CRun> ran;
        std::future<CRun> run = ran.get_future();
        std::thread command([&] { ran.set_value(Run(test.args)); });
        if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "still waiting for a writer of the FIFO";
            // A writer that comes and goes ends the wait, so that the test ends.
            const int fd = open(strFifo.c_str(), O_WRONLY | O_NONBLOCK);
            close(fd);
        }
        command.join();
        const CRun result = run.get();
        EXPECT_EQ(result.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(result.strErr.rfind("tk318ctl: " + test.strError, 0), 0u) << result.strErr;
    }
    EXPECT_EQ(m_backend.OpenCount(), 0u);
}

// A key that other users can read: watch, which runs unattended, refuses it in a settings file;
// set warns, as it does of one they can change. systemd's credentials show the group bits of the
// access list by which they are the service's user's alone.
TEST_F(CtlSettingsFileTest, AKeyOthersCanReadIsRefusedByWatchAndWarnedOfBySet) {
    const struct {
        mode_t mode;
        bool bCredential; // in $CREDENTIALS_DIRECTORY
        std::string strProblem;
    } cases[] = {
        {0600, false, ""},
        {0400, false, ""},
        {0640, false, "mode 0640 lets other users read the key; chmod go-r the file"},
        {0604, false, "mode 0604 lets other users read the key; chmod go-r the file"},
        {0620, false, "mode 0620 lets other users change the key; chmod go-w the file"},
        {0602, false, "mode 0602 lets other users change the key; chmod go-w the file"},
        {0666, false, "mode 0666 lets other users read and change the key; chmod go-rw the file"},
        {0440, true, ""},
        {0444, true, "mode 0444 lets other users read the key; chmod go-r the file"},
        {0460, true, "mode 0460 lets other users change the key; chmod go-w the file"},
    };
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& test = cases[i];
        SCOPED_TRACE(std::to_string(test.mode) + (test.bCredential ? " credential" : ""));
        if (test.bCredential)
            setenv("CREDENTIALS_DIRECTORY", m_strDir.c_str(), 1);
        const std::string strName = std::to_string(i);
        const std::string strSettings =
            WriteKeyFile("settings-" + strName, "key = 0102\n", test.mode);
        const std::string strKeyFile = WriteKeyFile("key-" + strName, "0102\n", test.mode);
        const bool bReadable = test.strProblem.find(" read") != std::string::npos;
        const std::string strSettingsWarning =
            test.strProblem.empty()
                ? ""
                : "tk318ctl: warning: --config " + strSettings + ": " + test.strProblem + "\n";
        const std::string strKeyWarning =
            test.strProblem.empty()
                ? ""
                : "tk318ctl: warning: --key-file " + strKeyFile + ": " + test.strProblem + "\n";

        const CRun set = Run({"set", "--config", strSettings});
        EXPECT_EQ(set.nExitCode, CTL_EXIT_DONE);
        EXPECT_EQ(set.strErr, strSettingsWarning);
        const CRun setKeyFile = Run({"set", "--key-file", strKeyFile});
        EXPECT_EQ(setKeyFile.nExitCode, CTL_EXIT_DONE);
        EXPECT_EQ(setKeyFile.strErr, strKeyWarning);

        const size_t nSent = Written(id, Channel::Interrupt).size();
        const CRun watch = Run({"watch", "--once", "--config", strSettings});
        if (bReadable) {
            EXPECT_EQ(watch.nExitCode, CTL_EXIT_USAGE);
            EXPECT_EQ(watch.strErr, "tk318ctl: " + strSettings +
                                        ":1: key: watch takes the key only from a file that "
                                        "only its owner can read: " +
                                        test.strProblem + " (see tk318ctl --help)\n");
            EXPECT_EQ(Written(id, Channel::Interrupt).size(), nSent);
        } else {
            EXPECT_EQ(watch.nExitCode, CTL_EXIT_DONE) << watch.strErr;
            EXPECT_EQ(watch.strErr.rfind(strSettingsWarning, 0), 0u) << watch.strErr;
            EXPECT_EQ(Written(id, Channel::Interrupt).size(), nSent + 1);
        }
        unsetenv("CREDENTIALS_DIRECTORY");
    }
}

// The service's settings are the window's opening values: what set alone sends.
TEST_F(CtlSettingsFileTest, TheServicesSettingsAreTheWindowsOpeningValues) {
    EXPECT_EQ(SentBy({"set", "--config", TK318_SERVICE_SETTINGS_FILE}), SentBy({"set"}));
    const CRun printed = Run({"set", "--config", TK318_SERVICE_SETTINGS_FILE, "--print-config"});
    EXPECT_EQ(printed.nExitCode, CTL_EXIT_DONE);
    EXPECT_NE(printed.strOut.find("\ntimeout = 2\n"), std::string::npos) << printed.strOut;
}

TEST_F(CtlSettingsFileTest, PrintConfigNeverWritesTheKeyAsDigits) {
    const std::string strFile = WriteKeyFile("settings", "key = 0A0B0C\n");
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"set", "--key", "0A0B0C", "--print-config"},
                                               {"set", "--config", strFile, "--print-config"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strOut, "");
        EXPECT_EQ(run.strErr,
                  "tk318ctl: --print-config writes the key only as a key-file line, never as "
                  "digits: put the digits in a file that only you can read and give --key-file\n");
    }
}

// CLI11's reader ends a value at a #, even in quotes: such a value would read back as another.
TEST_F(CtlSettingsFileTest, PrintConfigRefusesAValueThatWouldReadBackAsAnother) {
    for (const char* pszPath : {"/tmp/settings#1", "/tmp/settings\"1"}) {
        SCOPED_TRACE(pszPath);
        const CRun run = Run({"set", "--key-file", pszPath, "--print-config"});
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strOut, "");
        EXPECT_EQ(run.strErr, "tk318ctl: --key-file: a value with a quote, a # or a line break "
                              "cannot be written to a settings file\n");
    }
}

// watch on the emulated readers; a stop is a signal number and a byte in the wake pipe.
// Three readers told apart by port and serial number: two on USB ports, one on none (uhid).
class CtlReaderFilterTest : public CtlSettingsFileTest {
protected:
    static constexpr const char* PORT_3 = "pci-0000:00:14.0-usb-0:3:1.0";
    static constexpr const char* PORT_4 = "pci-0000:00:14.0-usb-0:4:1.0";

    void SetUp() override {
        CtlSettingsFileTest::SetUp();
        m_aIds = {m_backend.AttachReaderOnPort(PORT_3, "A1"),
                  m_backend.AttachReaderOnPort(PORT_4, "B2"), m_backend.AttachReaderOnPort("", "")};
    }

    // set --all with these arguments: the readers sent to, each with exactly one report; the
    // others must have been sent nothing at all, on either channel, and have a refusal's line.
    std::vector<size_t> SentTo(std::vector<std::string> args) {
        args.insert(args.begin(), {"set", "--all"});
        std::vector<size_t> aBefore;
        for (const EmulatedHidBackend::DeviceId id : m_aIds)
            aBefore.push_back(m_backend.Device(id).WrittenReports().size());
        const CRun run = Run(args);
        std::vector<size_t> sent;
        for (size_t i = 0; i < m_aIds.size(); ++i) {
            const size_t nWritten =
                m_backend.Device(m_aIds[i]).WrittenReports().size() - aBefore[i];
            const std::regex refused("(^|\n)tk318ctl: emulated:" + std::to_string(m_aIds[i]) +
                                     ": refused: [^\n]+; nothing sent\n");
            if (nWritten > 0) {
                sent.push_back(i);
                EXPECT_EQ(nWritten, 1u) << i;
            } else {
                EXPECT_TRUE(std::regex_search(run.strErr, refused)) << i << ": " << run.strErr;
            }
        }
        EXPECT_EQ(run.nExitCode, sent.size() == m_aIds.size() ? CTL_EXIT_DONE : CTL_EXIT_REFUSED)
            << run.strErr;
        return sent;
    }

    std::vector<EmulatedHidBackend::DeviceId> m_aIds;
};

TEST_F(CtlReaderFilterTest, OnlyTheReadersOnThePortsAndSerialsNamedAreSentTo) {
    const struct {
        std::vector<std::string> args;
        std::vector<size_t> sent;
    } cases[] = {
        {{}, {0, 1, 2}},
        {{"--only-port", PORT_3}, {0}},
        {{"--only-port", "pci-*-usb-0:[34]:1.0"}, {0, 1}},
        // A port that udev has not recorded matches no pattern, "*" included.
        {{"--only-port", "*"}, {0, 1}},
        // The whole port must match, not its beginning.
        {{"--only-port", "pci-0000:00:14.0-usb-0:3:1"}, {}},
        {{"--only-port", "usb-0:4:1.0"}, {}},
        {{"--only-port", "pci-0000:00:14.0-usb-0:?:1.0"}, {0, 1}},
        {{"--only-port", "no-such-port", "--only-port", "*usb-0:4:1.0"}, {1}},
        {{"--only-serial", "B?"}, {1}},
        {{"--only-serial", "*"}, {0, 1}},
        {{"--only-serial", "a1"}, {}}, // as the reader gives it, case and all
        // Both must hold.
        {{"--only-port", "*:3:*", "--only-serial", "B2"}, {}},
        {{"--only-port", "*", "--only-serial", "A*"}, {0}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.args));
        EXPECT_EQ(SentTo(test.args), test.sent);
    }
}

TEST(ReaderFilterTest, ARefusalSaysWhichListTheReaderIsNotIn) {
    const std::string strPort = "pci-0000:00:14.0-usb-0:3:1.0";
    const std::string strNoPort =
        "no USB port is known for it (udev has recorded none), so it is not in only-port";
    const struct {
        CReaderFilter filter;
        std::string strPort;
        std::string strSerial;
        std::string strWhy; // empty: admitted
    } cases[] = {
        {{}, "", "", ""},
        {{{"*"}, {}}, strPort, "", ""},
        {{{"*"}, {}}, "", "S1", strNoPort},
        {{{"*:4:*"}, {}}, strPort, "S1", "port " + strPort + " is not in only-port"},
        {{{}, {"S?"}}, "", "S1", ""},
        {{{}, {"S?"}}, strPort, "", "it gives no serial number, so it is not in only-serial"},
        {{{}, {"S?"}}, strPort, "T1", "serial number T1 is not in only-serial"},
        // The port is judged first: it is what a device cannot copy.
        {{{"*:4:*"}, {"S?"}}, strPort, "T1", "port " + strPort + " is not in only-port"},
        {{{"*:3:*"}, {"S?"}}, strPort, "T1", "serial number T1 is not in only-serial"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.strPort + " " + test.strSerial + " " +
                     testing::PrintToString(test.filter.astrPortPatterns) +
                     testing::PrintToString(test.filter.astrSerialPatterns));
        const std::optional<CReaderOutcome> refusal =
            JudgeReader(test.filter, test.strPort, test.strSerial);
        ASSERT_EQ(refusal.has_value(), !test.strWhy.empty());
        if (refusal) {
            EXPECT_EQ(refusal->nExitCode, CTL_EXIT_REFUSED);
            EXPECT_EQ(refusal->strMessage, "refused: " + test.strWhy + "; nothing sent");
        }
    }
}

TEST_F(CtlReaderFilterTest, AReaderNamedByDeviceIsStillKeptToTheLists) {
    const CRun refused = Run({"--json", "set", "--device", "emulated:1", "--only-port", PORT_3});
    EXPECT_EQ(refused.nExitCode, CTL_EXIT_REFUSED);
    EXPECT_TRUE(m_backend.Device(m_aIds[1]).WrittenReports().empty());
    const QJsonObject reader = ParseJson(refused.strOut)["readers"][0].toObject();
    EXPECT_EQ(reader["exit"].toInt(), CTL_EXIT_REFUSED);
    EXPECT_EQ(reader["message"].toString().toStdString(),
              std::string("refused: port ") + PORT_4 + " is not in only-port; nothing sent");

    // A serial number shown in a refusal is the device's text: escaped for the terminal.
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReaderOnPort(PORT_3, "\x1b]2;x\a");
    const CRun escaped =
        Run({"set", "--device", "emulated:" + std::to_string(id), "--only-serial", "A1"});
    EXPECT_EQ(escaped.strErr, "tk318ctl: emulated:" + std::to_string(id) +
                                  ": refused: serial number \\x1B]2;x\\x07 is not in only-serial; "
                                  "nothing sent\n");
}

TEST_F(CtlReaderFilterTest, DeviceNamesAReaderByItsPortOrSerialExactly) {
    m_backend.Device(m_aIds[1]); // B2 on port 4; another with serial A1 on no port:
    const EmulatedHidBackend::DeviceId twin = m_backend.AttachReaderOnPort("", "A1");
    const struct {
        std::string strDevice;
        int nExit;
        std::string strText; // stdout when done, else stderr
    } cases[] = {
        {std::string("port:") + PORT_4, CTL_EXIT_DONE, "emulated:1: acknowledged\n"},
        {"serial:B2", CTL_EXIT_DONE, "emulated:1: acknowledged\n"},
        {"serial:A1", CTL_EXIT_USAGE,
         "tk318ctl: 2 readers answer to the --device given; pick one by its node or port (see "
         "tk318ctl list)\n"},
        {"port:pci-*", CTL_EXIT_NO_READER, "tk318ctl: no reader at the --device given\n"},
        {"serial:b2", CTL_EXIT_NO_READER, "tk318ctl: no reader at the --device given\n"},
        {"port:", CTL_EXIT_USAGE,
         "tk318ctl: --device: port: names nothing after it (see tk318ctl --help)\n"},
        {"serial:", CTL_EXIT_USAGE,
         "tk318ctl: --device: serial: names nothing after it (see tk318ctl --help)\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.strDevice);
        const uint32_t nOpened = m_backend.OpenCount();
        const CRun run = Run({"set", "--device", test.strDevice});
        EXPECT_EQ(run.nExitCode, test.nExit);
        EXPECT_EQ(test.nExit == CTL_EXIT_DONE ? run.strOut : run.strErr, test.strText);
        EXPECT_EQ(m_backend.OpenCount(), nOpened + (test.nExit == CTL_EXIT_DONE ? 1 : 0));
    }
    EXPECT_TRUE(m_backend.Device(twin).WrittenReports().empty());
    EXPECT_TRUE(m_backend.Device(m_aIds[0]).WrittenReports().empty());
}

TEST_F(CtlReaderFilterTest, ListShowsEachReadersPortOrNone) {
    EXPECT_EQ(Run({"list"}).strOut,
              std::string("emulated:0\tEmulated\tTK318 emulated reader\tA1\t") + PORT_3 + "\n" +
                  "emulated:1\tEmulated\tTK318 emulated reader\tB2\t" + PORT_4 + "\n" +
                  "emulated:2\tEmulated\tTK318 emulated reader\t\t(no port)\n");
    const QJsonArray readers = ParseJson(Run({"--json", "list"}).strOut)["readers"].toArray();
    ASSERT_EQ(readers.size(), 3);
    EXPECT_EQ(readers[0].toObject()["port"].toString(), PORT_3);
    EXPECT_TRUE(readers[2].toObject()["port"].isNull());
}

TEST_F(CtlReaderFilterTest, SettingsFilesGiveTheListsAsTheCommandLineDoes) {
    const std::string strPorts = std::string("[\"") + PORT_4 + "\", \"*:3:1.0\"]";
    const struct {
        std::string strFile;
        std::vector<std::string> extra; // after --config
        std::vector<size_t> sent;
    } cases[] = {
        {std::string("only-port = ") + PORT_3 + "\n", {}, {0}},
        {std::string("only-port = \"") + PORT_4 + "\"\n", {}, {1}},
        {"only-port = " + strPorts + "\n", {}, {0, 1}},
        // Lines one after another make one list.
        {std::string("only-port = ") + PORT_3 + "\nonly-port = " + PORT_4 + "\n", {}, {0, 1}},
        {"only-serial = [\"B*\", \"Z\"]\nreverse = true\n", {}, {1}},
        // The command line's list replaces the file's.
        {"only-port = " + strPorts + "\n", {"--only-port", PORT_4}, {1}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].strFile);
        std::vector<std::string> args{
            "--config", WriteKeyFile("filter-" + std::to_string(i), cases[i].strFile)};
        args.insert(args.end(), cases[i].extra.begin(), cases[i].extra.end());
        EXPECT_EQ(SentTo(args), cases[i].sent);
    }

    // What --print-config writes of the lists reads back as the same lists.
    const std::vector<std::string> lists{"--only-port",   "*:[34]:1.0", "--only-port",   PORT_3,
                                         "--only-serial", "A1",         "--only-serial", "B 2"};
    std::vector<std::string> print{"set"};
    print.insert(print.end(), lists.begin(), lists.end());
    print.push_back("--print-config");
    const CRun printed = Run(print);
    ASSERT_EQ(printed.nExitCode, CTL_EXIT_DONE) << printed.strErr;
    EXPECT_EQ(SentTo({"--config", WriteKeyFile("printed", printed.strOut)}), SentTo(lists))
        << printed.strOut;
}

class CtlWatchTest : public CtlCommandTest {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(m_fdsWake), 0);
        m_fdStopWake = m_fdsWake[0];
    }
    void TearDown() override {
        close(m_fdsWake[0]);
        close(m_fdsWake[1]);
    }
    void Stop() {
        m_nStopSignal = SIGTERM;
        EXPECT_EQ(write(m_fdsWake[1], "", 1), 1);
    }

    int m_fdsWake[2] = {-1, -1};
};

// A backend whose watch names no node, as the seam's default: watch then looks at them all.
class CNamelessWatchBackend : public EmulatedHidBackend {
public:
    void WatchDeviceNodes(
        std::function<void(bool bArrived, const std::string& strPath)> onChange) override {
        HidBackend::WatchDeviceNodes(std::move(onChange));
    }
};

TEST_F(CtlWatchTest, ARefusedReaderGetsNothingAndIsNotTriedAgainUntilReplugged) {
    const char* const pszListed = "pci-0000:00:14.0-usb-0:1:1.0";
    const char* const pszOther = "pci-0000:00:14.0-usb-0:2:1.0";
    const EmulatedHidBackend::DeviceId stranger = m_backend.AttachReaderOnPort(pszOther, "SN-1");
    EmulatedHidBackend::DeviceId listed = -1;
    EmulatedHidBackend::DeviceId replugged = -1;
    std::thread plug([&] {
        listed = m_backend.AttachReaderOnPort(pszListed, "SN-1");
        // Opened, whether sent to or not: a fault shows in the lines, not as a wait.
        while (m_backend.OpenCount() < 2)
            std::this_thread::yield();
        // Other devices come and go: the refused reader is not tried again for them.
        m_backend.Detach(m_backend.AttachDevice(0x046D, 0xC31C, "Keyboard"));
        m_backend.Detach(stranger);
        replugged = m_backend.AttachReaderOnPort(pszOther, "SN-1");
        // A line for each reader so far: the replugged one is tried and refused again.
        while (m_backend.OpenCount() < 3)
            std::this_thread::yield();
        Stop();
    });
    const CRun run = Run({"--json", "watch", "--only-port", pszListed, "--key", "A1B2C3D4E5F6"});
    plug.join();
    EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(run.strErr, "tk318ctl: watching for readers; Ctrl+C ends\n");

    std::map<std::string, QJsonObject> linesByPath = WatchLinesByNode(run.strOut);
    EXPECT_EQ(linesByPath.size(), 3u) << run.strOut;
    const std::string strRefused =
        std::string("refused: port ") + pszOther + " is not in only-port; nothing sent";
    for (const auto& [id, pszPort, nExit, strMessage] :
         {std::tuple{stranger, pszOther, CTL_EXIT_REFUSED, strRefused},
          std::tuple{listed, pszListed, CTL_EXIT_DONE, std::string("acknowledged")},
          std::tuple{replugged, pszOther, CTL_EXIT_REFUSED, strRefused}}) {
        const QJsonObject line = linesByPath["emulated:" + std::to_string(id)];
        EXPECT_EQ(line["port"].toString(), pszPort) << run.strOut;
        EXPECT_EQ(line["exit"].toInt(), nExit);
        EXPECT_EQ(line["message"].toString().toStdString(), strMessage);
        EXPECT_EQ(m_backend.Device(id).WrittenReports().size(), nExit == CTL_EXIT_DONE ? 1u : 0u);
    }
}

TEST_F(CtlWatchTest, OnceEndsWithTheRefusalsOwnCode) {
    m_backend.AttachReaderOnPort("", "SN-1");
    const CRun run = Run({"watch", "--once", "--only-port", "*"});
    EXPECT_EQ(run.nExitCode, CTL_EXIT_REFUSED);
    EXPECT_TRUE(std::regex_match(
        run.strOut, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  emulated:0  SN-1  )"
                               R"(refused: no USB port is known for it \(udev has recorded )"
                               R"(none\), so it is not in only-port; nothing sent\n)")))
        << run.strOut;
    EXPECT_TRUE(m_backend.Device(0).WrittenReports().empty());
    EXPECT_NE(Run({"watch", "--help"})
                  .strOut.find("  1, 3, 4, 6  with --once: that reader's code, as set gives it"),
              std::string::npos);
}

TEST_F(CtlWatchTest, AKeyWithNoPortToKeepItToIsWarnedOfOnce) {
    const std::string strWarning =
        "tk318ctl: warning: the card key goes to every device that gives a TK318's ids, on any "
        "USB port; name the readers' ports with --only-port (see tk318ctl list)\n";
    const struct {
        std::vector<std::string> args;
        bool bWarned;
    } cases[] = {
        {{}, false},
        {{"--key", "A1"}, true},
        {{"--key-b", "--data", "--key", "FFFFFFFFFFFF"}, true},
        // A serial number is no lock.
        {{"--key", "A1", "--only-serial", "EMU*"}, true},
        {{"--key", "A1", "--only-port", "emulated-port-*"}, false},
        {{"--key", "000000000000"}, false}, // the key that no one gave
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.args));
        const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
        std::vector<std::string> args{"watch", "--once"};
        args.insert(args.end(), test.args.begin(), test.args.end());
        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE) << run.strErr;
        EXPECT_EQ(run.strErr, (test.bWarned ? strWarning : "") +
                                  "tk318ctl: watching for readers; Ctrl+C ends\n");
        m_backend.Detach(id);
    }
}

TEST_F(CtlWatchTest, EachReaderIsConfiguredOnceAsItComes) {
    CNamelessWatchBackend nameless;
    for (EmulatedHidBackend* pBackend : {&m_backend, static_cast<EmulatedHidBackend*>(&nameless)}) {
        SCOPED_TRACE(pBackend == &m_backend ? "the watch names the node" : "it names none");
        EmulatedHidBackend& backend = *pBackend;
        const auto written = [&backend](EmulatedHidBackend::DeviceId id) {
            std::vector<Bytes> reports;
            for (const auto& report : backend.Device(id).WrittenReports())
                reports.push_back(report.abBytes);
            return reports;
        };
        const auto awaitWrite = [&written](EmulatedHidBackend::DeviceId id) {
            while (written(id).empty())
                std::this_thread::yield();
        };
        m_nStopSignal = 0;
        const EmulatedHidBackend::DeviceId first =
            backend.AttachReader("SN-1", ReaderAnswer::Acknowledge);
        EmulatedHidBackend::DeviceId pulled = -1;
        EmulatedHidBackend::DeviceId last = -1;
        std::thread plug([&] {
            awaitWrite(first);
            pulled = backend.AttachReader("SN-2", ReaderAnswer::Silent);
            awaitWrite(pulled);
            backend.Detach(pulled);
            // Another device comes: no reader is tried again for it.
            backend.AttachDevice(0x046D, 0xC31C, "Keyboard");
            last = backend.AttachReader("SN-3", ReaderAnswer::Acknowledge);
            awaitWrite(last);
            Stop();
        });
        const CRun run =
            Run({"--json", "watch", "--pages", "1-2", "--timeout", "30"}, nullptr, &backend);
        plug.join();

        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
        EXPECT_EQ(run.strErr, "tk318ctl: watching for readers; Ctrl+C ends\n");
        const struct {
            EmulatedHidBackend::DeviceId id;
            const char* pszSerial;
            int nExit;
            const char* pszMessage;
        } expected[] = {
            {first, "SN-1", CTL_EXIT_DONE, "acknowledged"},
            {pulled, "SN-2", CTL_EXIT_IO_ERROR, "reading the answer failed: device removed"},
            {last, "SN-3", CTL_EXIT_DONE, "acknowledged"}};
        std::map<std::string, QJsonObject> linesByPath = WatchLinesByNode(run.strOut);
        EXPECT_EQ(linesByPath.size(), std::size(expected)) << run.strOut;
        const Bytes command{0xAA, 0x10, 0x00, 0x01, 0x01, 0x00, 0x01, 0x02, 0x00,
                            0x00, 0x01, 0,    0,    0,    0,    0,    0};
        for (const auto& reader : expected) {
            const QJsonObject line = linesByPath["emulated:" + std::to_string(reader.id)];
            EXPECT_EQ(line["serial"].toString(), reader.pszSerial) << run.strOut;
            EXPECT_EQ(line["exit"].toInt(), reader.nExit);
            EXPECT_EQ(line["message"].toString(), reader.pszMessage);
            EXPECT_TRUE(std::regex_match(line["time"].toString().toStdString(),
                                         std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")))
                << run.strOut;
            EXPECT_EQ(written(reader.id), std::vector<Bytes>{ConfigReport(command)});
        }
    }
}

TEST_F(CtlWatchTest, OnceEndsWithTheFirstReadersExitCode) {
    m_backend.AttachReader("", ReaderAnswer::Fail);
    const CRun failed = Run({"watch", "--once"});
    EXPECT_EQ(failed.nExitCode, CTL_EXIT_READER_FAILED);
    EXPECT_TRUE(std::regex_match(
        failed.strOut, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  emulated:0  )"
                                  R"(\(no serial number\)  failed: the reader answered with a )"
                                  R"(failure: 01 03 AA 10 [0-9A-F]{2}\n)")))
        << failed.strOut;

    // The first reader that comes, when none is there as watch starts.
    m_backend.Detach(0);
    std::thread plug([&] { m_backend.AttachReader("SN\t7", ReaderAnswer::Acknowledge); });
    const CRun done = Run({"watch", "--once"});
    plug.join();
    EXPECT_EQ(done.nExitCode, CTL_EXIT_DONE);
    EXPECT_NE(done.strOut.find("  emulated:1  SN\\t7  acknowledged\n"), std::string::npos)
        << done.strOut;

    CFailingOutput failing;
    std::ostream out(&failing);
    EXPECT_EQ(Run({"watch"}, &out).nExitCode, CTL_EXIT_IO_ERROR);
}
// Lines of watch's JSON output by node: each node's messages in the order printed.
std::map<std::string, std::vector<std::string>> MessagesByNode(const std::string& strOut) {
    std::map<std::string, std::vector<std::string>> messages;
    std::istringstream lines(strOut);
    for (std::string strLine; std::getline(lines, strLine);) {
        const QJsonObject line =
            QJsonDocument::fromJson(QByteArray::fromStdString(strLine)).object();
        messages[line["path"].toString().toStdString()].push_back(
            line["message"].toString().toStdString());
    }
    return messages;
}

// A burst of readers, a silent one plugged first: each is told at once, each line comes as
// its reader's outcome is known, and hearing of them costs no enumeration after the first.
TEST_F(CtlWatchTest, ASilentReaderDelaysNoOtherInABurst) {
    constexpr int GOOD_READERS = 15;
    CSharedOutput shared;
    std::ostream out(&shared);
    EmulatedHidBackend::DeviceId silent = -1;
    std::thread plug([&] {
        silent = m_backend.AttachReader("SILENT", ReaderAnswer::Silent);
        for (int i = 0; i < GOOD_READERS; ++i)
            m_backend.AttachReader("GOOD", ReaderAnswer::Acknowledge);
        // Every good line while the silent reader still waits (for a minute) ...
        for (int i = 1; i <= GOOD_READERS; ++i)
            if (!shared.Await("emulated:" + std::to_string(i) + "  GOOD  acknowledged\n")) {
                ADD_FAILURE() << i << ": " << shared.Text();
                break;
            }
        EXPECT_EQ(shared.Text().find("SILENT"), std::string::npos);
        // ... which then is pulled out, and its line ends the burst.
        m_backend.Detach(silent);
        EXPECT_TRUE(shared.Await("SILENT  failed: "));
        Stop();
    });
    const CRun run = Run({"watch", "--timeout", "60"}, &out);
    plug.join();

    EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
    const std::string strOut = shared.Text();
    EXPECT_NE(strOut.find("  emulated:0  SILENT  failed: reading the answer failed: device "
                          "removed\n"),
              std::string::npos)
        << strOut;
    EXPECT_EQ(std::count(strOut.begin(), strOut.end(), '\n'), GOOD_READERS + 1) << strOut;
    EXPECT_EQ(m_backend.EnumerationCount(), 1u);
    for (int id = 0; id <= GOOD_READERS; ++id)
        EXPECT_EQ(m_backend.Device(id).WrittenReports().size(), 1u) << id;
}

// A reader that udev has not processed when watch starts (at boot) is not tried, nor reported:
// it is tried when udev's event for it comes, and a later "change" does not try it again.
TEST_F(CtlWatchTest, AReaderNotYetSetUpIsWaitedFor) {
    // Before udev, its node is root's: an open now would be refused.
    const auto booting = m_backend.AttachUnsettledReader("BOOT", ReaderAnswer::Acknowledge);
    m_backend.FailOpens(booting, HID_DEVICE_PERMISSION_DENIED);
    const auto ready = m_backend.AttachReader("READY", ReaderAnswer::Acknowledge);
    EmulatedHidBackend::DeviceId later = -1;
    std::thread udev([&] {
        // The listing's next reader is told: the first one is decided on.
        AwaitWrites(ready, 1);
        EXPECT_TRUE(m_backend.Device(booting).WrittenReports().empty());
        m_backend.FailOpens(booting, HID_DEVICE_SUCCESS);
        m_backend.SettleDevice(booting);
        AwaitWrites(booting, 1);
        // udev's "change" for both, then a reader plugged in: heard after them, in order.
        m_backend.SettleDevice(booting);
        m_backend.SettleDevice(ready);
        later = m_backend.AttachReader("LATER", ReaderAnswer::Acknowledge);
        AwaitWrites(later, 1);
        Stop();
    });
    const CRun run = Run({"--json", "watch", "--timeout", "30"});
    udev.join();

    EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(run.strErr, "tk318ctl: watching for readers; Ctrl+C ends\n");
    const std::vector<std::string> acknowledged{"acknowledged"};
    EXPECT_EQ(MessagesByNode(run.strOut),
              (std::map<std::string, std::vector<std::string>>{{"emulated:0", acknowledged},
                                                               {"emulated:1", acknowledged},
                                                               {"emulated:2", acknowledged}}))
        << run.strOut;
    for (const auto id : {booting, ready, later})
        EXPECT_EQ(m_backend.Device(id).WrittenReports().size(), 1u) << id;
}

// A node whose open was refused after udev had processed it is reported; udev's next event
// for it (its rules applied at last) tries it once more.
TEST_F(CtlWatchTest, ARefusedReaderIsTriedAgainOnUdevsNextEvent) {
    const auto denied = m_backend.AttachReader("DENIED", ReaderAnswer::Acknowledge);
    m_backend.FailOpens(denied, HID_DEVICE_PERMISSION_DENIED);
    CSharedOutput shared;
    std::ostream out(&shared);
    std::thread udev([&] {
        EXPECT_TRUE(shared.Await("permission denied"));
        EXPECT_TRUE(m_backend.Device(denied).WrittenReports().empty());
        m_backend.FailOpens(denied, HID_DEVICE_SUCCESS);
        m_backend.SettleDevice(denied);
        AwaitWrites(denied, 1);
        // Configured now: a "change" after that is no reason to tell it again.
        m_backend.SettleDevice(denied);
        const auto later = m_backend.AttachReader("LATER", ReaderAnswer::Acknowledge);
        AwaitWrites(later, 1);
        EXPECT_TRUE(shared.Await("LATER"));
        Stop();
    });
    const CRun run = Run({"--json", "watch", "--timeout", "30"}, &out);
    udev.join();

    EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
    const auto messages = MessagesByNode(shared.Text());
    ASSERT_EQ(messages.count("emulated:0"), 1u) << shared.Text();
    const std::vector<std::string>& lines = messages.at("emulated:0");
    ASSERT_EQ(lines.size(), 2u) << shared.Text();
    EXPECT_EQ(lines[0].rfind("permission denied on the reader's device node. ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "acknowledged");
    EXPECT_EQ(m_backend.Device(denied).WrittenReports().size(), 1u);
}
// A backend on which udev applies its rules, and sends its event, while watch opens the node:
// that open is refused still.
class CRulesDuringOpenBackend : public EmulatedHidBackend {
public:
    uint8_t OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                           std::unique_ptr<HidConnection>& connection) override {
        const uint8_t status = EmulatedHidBackend::OpenDevicePath(strPath, vid, pid, connection);
        if (status == HID_DEVICE_PERMISSION_DENIED) {
            FailOpens(m_nReader, HID_DEVICE_SUCCESS);
            SettleDevice(m_nReader);
        }
        return status;
    }

    DeviceId m_nReader = -1;
};

// A refusal that udev's event overtook is no failure: the node is tried again at once, and its
// one line is the acknowledgement.
TEST_F(CtlWatchTest, ARefusalOvertakenByUdevsEventIsNotReported) {
    CRulesDuringOpenBackend backend;
    backend.m_nReader = backend.AttachReader("RACE", ReaderAnswer::Acknowledge);
    backend.FailOpens(backend.m_nReader, HID_DEVICE_PERMISSION_DENIED);
    CSharedOutput shared;
    std::ostream out(&shared);
    std::thread stop([&] {
        EXPECT_TRUE(shared.Await("acknowledged")) << shared.Text();
        Stop();
    });
    const CRun run = Run({"watch", "--timeout", "30"}, &out, &backend);
    stop.join();

    EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
    EXPECT_TRUE(std::regex_match(shared.Text(),
                                 std::regex(R"([0-9: .-]+  emulated:0  RACE  acknowledged\n)")))
        << shared.Text();
    EXPECT_EQ(backend.Device(backend.m_nReader).WrittenReports().size(), 1u);
}
// Counts the opens refused, so that a test knows when a try has been made.
class CCountingRefusalsBackend : public EmulatedHidBackend {
public:
    uint8_t OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                           std::unique_ptr<HidConnection>& connection) override {
        const uint8_t status = EmulatedHidBackend::OpenDevicePath(strPath, vid, pid, connection);
        if (status == HID_DEVICE_PERMISSION_DENIED)
            ++m_nRefused;
        return status;
    }

    std::atomic<int> m_nRefused = 0;
};

// While udev works through its queue (at boot), a refusal is held back: the node is tried again
// on udev's event for it or once udev is idle, and reported only if it is refused then.
TEST_F(CtlWatchTest, ARefusalWhileUdevIsBusyIsHeldBack) {
    const struct {
        const char* pszWhat;
        bool bRulesApplied; // the node admits watch after the refusal
        bool bEvent;        // udev's event for the node comes (else udev just becomes idle)
        const char* pszLine;
        int nRefused;
    } cases[] = {
        {"udev's event comes", true, true, "acknowledged", 1},
        {"udev becomes idle", true, false, "acknowledged", 1},
        {"udev becomes idle, the node still refused", false, false,
         "failed: permission denied on the reader's device node", 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszWhat);
        CCountingRefusalsBackend backend;
        const auto id = backend.AttachReader("BUSY", ReaderAnswer::Acknowledge);
        backend.FailOpens(id, HID_DEVICE_PERMISSION_DENIED);
        backend.SetDeviceManagerBusy(true);
        CSharedOutput shared;
        std::ostream out(&shared);
        m_nStopSignal = 0;
        std::thread udev([&] {
            while (backend.m_nRefused == 0)
                std::this_thread::yield();
            if (test.bRulesApplied)
                backend.FailOpens(id, HID_DEVICE_SUCCESS);
            if (test.bEvent)
                backend.SettleDevice(id);
            else
                backend.SetDeviceManagerBusy(false);
            EXPECT_TRUE(shared.Await(test.pszLine)) << shared.Text();
            Stop();
        });
        const CRun run = Run({"watch", "--timeout", "30"}, &out, &backend);
        udev.join();

        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
        const std::string strOut = shared.Text();
        EXPECT_EQ(std::count(strOut.begin(), strOut.end(), '\n'), 1) << strOut;
        EXPECT_NE(strOut.find("  emulated:0  BUSY  " + std::string(test.pszLine)),
                  std::string::npos)
            << strOut;
        EXPECT_EQ(backend.m_nRefused, test.nRefused);
    }
}
} // namespace
