#include <algorithm>
#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "cli/CtlArguments.h"
#include "cli/CtlCommand.h"
#include "cli/CtlExitCodes.h"
#include "device/EmulatedHidBackend.h"
#include "device/HidStatus.h"

namespace {
using Bytes = std::vector<uint8_t>;
using Channel = CEmulatedDevice::Channel;

struct CRun {
    int nExitCode;
    std::string strOut;
    std::string strErr;
};

// tk318ctl as main() runs it, on the fixture's emulated readers instead of the system's.
class CtlCommandTest : public ::testing::Test {
protected:
    CRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), "tk318ctl");
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        const CCtlParseResult parsed =
            ParseCtlArguments(static_cast<int>(argv.size()), argv.data());
        if (!parsed.options)
            return parsed.nExitCode == CTL_EXIT_DONE ? CRun{parsed.nExitCode, parsed.strText, ""}
                                                     : CRun{parsed.nExitCode, "", parsed.strText};
        std::ostringstream out;
        std::ostringstream err;
        const int nExitCode = RunCtlCommand(*parsed.options, m_backend, out, err, m_bStop);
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

    EmulatedHidBackend m_backend;
    std::atomic<bool> m_bStop = false;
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
        {{"set", "--speed"}, "--speed"},
        {{"baud", "-1"}, "RATE"},
        {{"baud", "4294967296"}, "RATE"},
        {{"baud", "96OO"}, "RATE"},
        {{"baud", "0x2580"}, "RATE"},
        {{"monitor", "--all"}, "--all"},
        {{"list", "--device", "emulated:0"}, "--device"},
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
    const struct {
        ReaderAnswer nAnswer;
        Bytes abCustom;
        int nExitCode;
        std::string strMessage;
    } cases[] = {
        {ReaderAnswer::Acknowledge, {}, CTL_EXIT_DONE, "acknowledged"},
        {ReaderAnswer::Custom, {0x01, 0x03, 0xAA, 0x10, 0x00, 0x55}, CTL_EXIT_DONE, "acknowledged"},
        {ReaderAnswer::Custom,
         {0x01, 0x02, 0xAA, 0x11},
         CTL_EXIT_READER_FAILED,
         "the reader answered with a failure: 01 02 AA 11 00"},
        // A report of another id is no answer: the wait goes on to its end.
        {ReaderAnswer::Custom,
         {0x02, 0x03, 0xAA, 0x10, 0x00},
         CTL_EXIT_TIMEOUT,
         "no answer within 0.2 s"},
        {ReaderAnswer::Silent, {}, CTL_EXIT_TIMEOUT, "no answer within 0.2 s"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.abCustom));
        const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
        m_backend.Device(id).SetAnswer(test.nAnswer, test.abCustom);

        const auto start = std::chrono::steady_clock::now();
        const CRun run = Run({"set", "--timeout", "0.2"});
        const auto elapsed = std::chrono::steady_clock::now() - start;

        EXPECT_EQ(run.nExitCode, test.nExitCode);
        const std::string strLine =
            "emulated:" + std::to_string(id) + ": " + test.strMessage + "\n";
        EXPECT_EQ(test.nExitCode == CTL_EXIT_DONE ? run.strOut : run.strErr,
                  (test.nExitCode == CTL_EXIT_DONE ? "" : "tk318ctl: ") + strLine);
        if (test.nExitCode == CTL_EXIT_TIMEOUT) {
            EXPECT_GE(elapsed, std::chrono::milliseconds(200));
            EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
        }
        m_backend.Detach(id);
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
        EXPECT_EQ(missing.strErr, "tk318ctl: no reader at " + args.back() + "\n");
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
         "permission denied; install the udev rule " TK318_UDEV_RULE_FILE
         ", run 'sudo udevadm control --reload' and replug the reader"},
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

TEST_F(CtlCommandTest, ListShowsEachReader) {
    m_backend.AttachReader();
    m_backend.AttachDevice(0x10C4, 0xEA60, "a bridge of the same maker");
    m_backend.AttachReader();

    const CRun run = Run({"list"});
    EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
    EXPECT_EQ(run.strOut, "emulated:0\tEmulated\tTK318 emulated reader\tEMU0\n"
                          "emulated:2\tEmulated\tTK318 emulated reader\tEMU2\n");

    const QJsonArray readers = ParseJson(Run({"--json", "list"}).strOut)["readers"].toArray();
    ASSERT_EQ(readers.size(), 2);
    EXPECT_EQ(readers[1].toObject(), (QJsonObject{{"path", "emulated:2"},
                                                  {"manufacturer", "Emulated"},
                                                  {"product", "TK318 emulated reader"},
                                                  {"serial", "EMU2"}}));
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
        m_bStop = false;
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
        m_bStop = true;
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
    m_bStop = false;
    const CRun gone = Run({"monitor"});
    unplug.join();
    EXPECT_EQ(gone.nExitCode, CTL_EXIT_IO_ERROR);
    EXPECT_EQ(gone.strErr, "tk318ctl: monitoring emulated:0; Ctrl+C ends\n"
                           "tk318ctl: emulated:0: reading failed: device removed\n");
}

TEST_F(CtlCommandTest, HelpListsTheExitCodes) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"set", "--help"}, {"baud", "-h"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE);
        EXPECT_NE(
            run.strOut.find("Exit codes:\n  0  done\n  1  the reader answered with a failure\n"
                            "  2  usage error; nothing was sent\n"),
            std::string::npos)
            << run.strOut;
        EXPECT_NE(run.strOut.find("5  I/O error, permission denied included"), std::string::npos);
    }
    EXPECT_NE(Run({"set", "--help"}).strOut.find("--key HEX"), std::string::npos);
}
} // namespace
