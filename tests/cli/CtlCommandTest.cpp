#include <algorithm>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "cli/CtlCommand.h"
#include "cli/CtlExitCodes.h"
#include "cli/CtlLocale.h"
#include "cli/CtlReaders.h"
#include "cli/ReportText.h"
#include "device/EmulatedHidBackend.h"
#include "device/HidStatus.h"
#include "tests/cli/CtlCommandFixture.h"

namespace {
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
        {{"set", "--speed"}, "unknown option --speed"},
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
         "permission denied on the reader's device node. " TK318_DENIED_OPEN_REMEDY},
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

TEST_F(CtlCommandTest, ListShowsDeviceStringsEscapedAndJsonGivesThemBack) {
    m_backend.AttachReader("\x1b[31mRed\x1b[0m", "a\tb\nc \"q\" \\ \x7f \xc2\x9b",
                           "\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9\xff");
    const CRun run = Run({"list"});
    EXPECT_EQ(run.strOut, "emulated:0\t\\x1B[31mRed\\x1B[0m\ta\\tb\\nc \"q\" \\\\ \\x7F \\u009B\t"
                          "\xe4\xb8\xad\xe6\x96\x87 \xc3\xa9\\xFF\temulated-port-0\n");
    const CRun json = Run({"--json", "list"});
    // DEL and the C1 controls are escaped in the document too, and parse back to the same text.
    EXPECT_NE(json.strOut.find("\\u007F \\u009B"), std::string::npos) << json.strOut;
    const QJsonObject reader = ParseJson(json.strOut)["readers"][0].toObject();
    EXPECT_EQ(reader["manufacturer"].toString(), QString("\x1b[31mRed\x1b[0m"));
    EXPECT_EQ(reader["product"].toString(), QString::fromUtf8("a\tb\nc \"q\" \\ \x7f \xc2\x9b"));
}

// A backend whose nodes carry a text after their name, as a node's path would if a device could
// choose it: every line that names a node names this one.
class CNamedNodeBackend : public EmulatedHidBackend {
public:
    explicit CNamedNodeBackend(std::string strSuffix) : m_strSuffix(std::move(strSuffix)) {}

    std::vector<HidDeviceInfo> EnumerateDevices(uint16_t vid, uint16_t pid) override {
        std::vector<HidDeviceInfo> listed = EmulatedHidBackend::EnumerateDevices(vid, pid);
        for (HidDeviceInfo& info : listed)
            info.strPath += m_strSuffix;
        return listed;
    }
    uint8_t OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                           std::unique_ptr<HidConnection>& connection) override {
        return EmulatedHidBackend::OpenDevicePath(Own(strPath), vid, pid, connection);
    }
    bool IsDeviceNodeSettled(const std::string& strPath) override {
        return EmulatedHidBackend::IsDeviceNodeSettled(Own(strPath));
    }

private:
    std::string Own(const std::string& strPath) const {
        return strPath.ends_with(m_strSuffix)
                   ? strPath.substr(0, strPath.size() - m_strSuffix.size())
                   : strPath;
    }
    const std::string m_strSuffix;
};

// A node's path shows as it is typed, backslashes and all, so that one copied from list names
// the reader to --device; a Windows interface path is made of them.
TEST_F(CtlCommandTest, ANodesPathShowsAsItIsTyped) {
    const std::string strSuffix =
        R"(\\?\hid#vid_10c4&pid_8468#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
    CNamedNodeBackend backend(strSuffix);
    backend.AttachReader("Maker", "Reader", "SN-1");
    const std::string strNode = "emulated:0" + strSuffix;
    const CRun list = Run({"list"}, nullptr, &backend);
    EXPECT_EQ(list.strOut.substr(0, list.strOut.find('\t')), strNode);
    const CRun set = Run({"set", "--device", strNode}, nullptr, &backend);
    EXPECT_EQ(set.nExitCode, CTL_EXIT_DONE) << set.strErr;
    EXPECT_EQ(set.strOut, strNode + ": acknowledged\n");
    const CRun refused = Run({"set", "--only-serial", "NONE"}, nullptr, &backend);
    EXPECT_EQ(refused.strErr, "tk318ctl: " + strNode +
                                  ": refused: serial number SN-1 is not in only-serial; nothing "
                                  "sent\n");
}

// Each character that a terminal does not show but that changes what it shows: written escaped in
// every line of list, set, watch and monitor, text and JSON alike, wherever a device's text goes
// (node, manufacturer, product, serial number, and a refusal's message). A JSON reader gets the
// character back. Characters that show as themselves stay as they are.
TEST_F(CtlCommandTest, WhatADeviceGivesCannotFakeALine) {
    const struct {
        std::string strCharacter; // UTF-8
        std::string strText;      // as text lines write it; empty: as it is
        std::string strJson;      // as JSON writes it; empty: as it is
    } cases[] = {
        {"\x1b", "\\x1B", "\\u001b"},
        {"\x7f", "\\x7F", "\\u007F"},
        {"\xc2\x85", "\\u0085", "\\u0085"},     // next line
        {"\xc2\x9b", "\\u009B", "\\u009B"},     // CSI
        {"\xd8\x9c", "\\u061C", "\\u061C"},     // Arabic letter mark
        {"\xe2\x80\x8b", "\\u200B", "\\u200B"}, // zero width space
        {"\xe2\x80\x8e", "\\u200E", "\\u200E"}, // left-to-right mark
        {"\xe2\x80\x8f", "\\u200F", "\\u200F"}, // right-to-left mark
        {"\xe2\x80\xa8", "\\u2028", "\\u2028"}, // line separator
        {"\xe2\x80\xa9", "\\u2029", "\\u2029"}, // paragraph separator
        {"\xe2\x80\xaa", "\\u202A", "\\u202A"}, // left-to-right embedding
        {"\xe2\x80\xae", "\\u202E", "\\u202E"}, // right-to-left override
        {"\xe2\x81\xa0", "\\u2060", "\\u2060"}, // word joiner
        {"\xe2\x81\xa6", "\\u2066", "\\u2066"}, // left-to-right isolate
        {"\xe2\x81\xa9", "\\u2069", "\\u2069"}, // pop directional isolate
        {"\xef\xbb\xbf", "\\uFEFF", "\\uFEFF"}, // byte order mark
        {"\xc3\xa9", "", ""},                   // e acute
        {"\xe2\x80\xb0", "", ""},               // per mille, just after the overrides
        {"\xe4\xb8\xad", "", ""},               // a CJK ideograph
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.strCharacter));
        CNamedNodeBackend backend(test.strCharacter);
        const std::string strSerial = test.strCharacter + "1-W-813KT";
        backend.AttachReader("Maker" + test.strCharacter, "Reader" + test.strCharacter, strSerial);
        const std::string strNode = "emulated:0" + test.strCharacter;
        // As a text line shows it.
        const std::string strShown = test.strText.empty() ? test.strCharacter : test.strText;
        for (const bool bJson : {false, true}) {
            const std::string& strEscape = bJson ? test.strJson : test.strText;
            const std::string strOutForm = strEscape.empty() ? test.strCharacter : strEscape;
            for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
                     {"list"},
                     {"set"},
                     {"set", "--only-serial", "NONE"},
                     {"watch", "--once"},
                     {"watch", "--once", "--only-serial", "NONE"}}) {
                const bool bRefused = args.back() == "NONE";
                const bool bDocument = args.front() != "watch";
                if (bJson)
                    args.insert(args.begin(), "--json");
                SCOPED_TRACE(testing::PrintToString(args));
                const CRun run = Run(args, nullptr, &backend);
                if (!strEscape.empty()) {
                    EXPECT_EQ((run.strOut + run.strErr).find(test.strCharacter), std::string::npos)
                        << run.strOut << run.strErr;
                }
                // A refused set has its line on stderr alone, in text whatever the output's form.
                if (bRefused && bDocument) {
                    EXPECT_EQ(run.strErr, "tk318ctl: emulated:0" + strShown +
                                              ": refused: serial number " + strShown +
                                              "1-W-813KT is not in only-serial; nothing sent\n");
                }
                if (!bJson) {
                    if (!(bRefused && bDocument)) {
                        EXPECT_NE(run.strOut.find("emulated:0" + strOutForm), std::string::npos)
                            << run.strOut;
                    }
                    continue;
                }
                // Nothing lost once parsed.
                const QJsonObject line = ParseJson(run.strOut.substr(0, run.strOut.find('\n')));
                const QJsonObject reader = bDocument ? line["readers"][0].toObject() : line;
                EXPECT_EQ(reader["path"].toString().toStdString(), strNode);
                if (args[1] == "list" || args[1] == "watch") {
                    EXPECT_EQ(reader["serial"].toString().toStdString(), strSerial);
                }
                if (args[1] == "list") {
                    EXPECT_EQ(reader["product"].toString().toStdString(),
                              "Reader" + test.strCharacter);
                }
                if (bRefused) {
                    EXPECT_EQ(reader["message"].toString().toStdString(),
                              "refused: serial number " + strSerial +
                                  " is not in only-serial; nothing sent");
                }
            }
            // monitor names its node on stderr; a stop already asked for ends it at once.
            m_nStopSignal = SIGINT;
            const CRun run = Run(bJson ? std::vector<std::string>{"--json", "monitor"}
                                       : std::vector<std::string>{"monitor"},
                                 nullptr, &backend);
            m_nStopSignal = 0;
            EXPECT_EQ(run.strErr, "tk318ctl: monitoring emulated:0" + strShown + "; Ctrl+C ends\n");
        }
    }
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
    // As a reader reads it, wrapped lines joined.
    const std::string strSetHelp =
        std::regex_replace(Run({"set", "--help"}).strOut, std::regex("\\s+"), " ");
    for (const char* pText :
         {"--key HEX", "Other users can see it (ps, shell history): use --key-file",
          "--key-file PATH"})
        EXPECT_NE(strSetHelp.find(pText), std::string::npos) << pText;
}

// The commands of --help are the table's, in its order, each line of every help fits 80
// columns, and what a command's line says holds: list shows five columns.
TEST_F(CtlCommandTest, EveryHelpListsTheTablesCommandsWithinEightyColumns) {
    std::vector<std::string> names;
    for (const CCtlCommandEntry& entry : CtlCommandTable())
        names.push_back(entry.pszName);
    const std::string strHelp = Run({"--help"}).strOut;
    EXPECT_EQ(HelpNames(HelpSection(strHelp, "Subcommands:")), names) << strHelp;
    std::vector<std::vector<std::string>> helps{{"--help"}};
    for (const std::string& strName : names)
        helps.push_back({strName, "--help"});
    for (const auto& args : helps) {
        SCOPED_TRACE(testing::PrintToString(args));
        std::istringstream help(Run(args).strOut);
        for (std::string strLine; std::getline(help, strLine);)
            EXPECT_LE(strLine.size(), 80u) << strLine;
    }
    m_backend.AttachReader();
    const std::string strColumns = std::regex_replace(HelpSection(strHelp, "Subcommands:").front() +
                                                          HelpSection(strHelp, "Subcommands:")[1],
                                                      std::regex("\\s+"), " ");
    EXPECT_NE(strColumns.find("node, manufacturer, product, serial number and USB port"),
              std::string::npos)
        << strColumns;
    const std::string strList = Run({"list"}).strOut;
    EXPECT_EQ(std::count(strList.begin(), strList.end(), '\t'), 4) << strList;
}

// What was wrong, by name: an option that no command has, a word that is no command and the
// command it is closest to. A word that may be the key is never shown: no four of its digits.
TEST_F(CtlCommandTest, UsageErrorsSayWhatWasWrong) {
    const std::string strCommands = "list, set, baud, monitor or watch";
    const std::string K = "A1B2C3D4E5F6";
    const struct {
        std::vector<std::string> args;
        std::string strError; // between "tk318ctl: " and " (see tk318ctl --help)"
    } cases[] = {
        {{}, "a command is required: " + strCommands},
        {{"--nosuch"}, "unknown option --nosuch; a command is required: " + strCommands},
        {{"--json", "--nosuch=1"},
         "unknown option --nosuch; a command is required: " + strCommands},
        {{"lst"}, "lst is no command; did you mean list?"},
        {{"--", "lst"}, "lst is no command; did you mean list?"},
        {{"--json", "lst"}, "lst is no command; did you mean list?"},
        {{"st"}, "st is no command; did you mean set?"},
        {{"bad"}, "bad is no command; did you mean baud?"},
        {{"moniter"}, "moniter is no command; did you mean monitor?"},
        {{"mon"}, "mon is no command; did you mean monitor?"},
        {{"wacth", "--once"},
         "options that only a command takes: --once; wacth is no command; did you mean watch?"},
        {{"xyz"}, "xyz is no command; the commands are " + strCommands},
        {{"--all"},
         "options that only a command takes: --all; a command is required: " + strCommands},
        {{"--pages", "3", "set"}, "arguments were not expected: --pages"},
        {{"--nosuch", "list"}, "unknown option --nosuch"},
        {{"set", "--spede"}, "unknown option --spede"},
        {{"set", "--spede", "--once"},
         "unknown option --spede; arguments were not expected: --once"},
        // Words that may hold the key.
        {{K},
         "the word given is no command (not shown, as it may hold the key); the commands "
         "are " +
             strCommands},
        {{"--key", K},
         "options that only a command takes: --key; a command is required: " + strCommands},
        {{"--kye", K},
         "unknown option --kye; the word given is no command (not shown, as it "
         "may hold the key); the commands are " +
             strCommands},
        {{"--" + K},
         "options not shown, as they may hold the key, were given; a command is "
         "required: " +
             strCommands},
        {{"--key" + K, "list"},
         "arguments were not expected (not shown, as they may hold the key)"},
        {{"set", "--x" + K.substr(4, 4)},
         "arguments were not expected (not shown, as they may hold the key)"},
        {{"set", "--spede", K},
         "unknown option --spede (and others; not shown, as they may hold "
         "the key)"},
        {{"lst" + K},
         "the word given is no command (not shown, as it may hold the key); the "
         "commands are " +
             strCommands},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.args));
        const CRun run = Run(test.args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strErr, "tk318ctl: " + test.strError + " (see tk318ctl --help)\n");
        for (size_t at = 0; at + 4 <= K.size(); ++at)
            EXPECT_EQ((run.strOut + run.strErr).find(K.substr(at, 4)), std::string::npos);
    }
    EXPECT_EQ(m_backend.OpenCount(), 0u);
}

// Under --json every failure gives the one document on stdout, a usage error too, with the
// error of the line on stderr; without --json stdout stays empty.
TEST_F(CtlCommandTest, UnderJsonEveryFailureIsOneDocument) {
    const struct {
        std::vector<std::string> args;
        int nExitCode;
    } cases[] = {
        {{"set", "--pages", "99"}, CTL_EXIT_USAGE},
        {{"lst"}, CTL_EXIT_USAGE},
        {{}, CTL_EXIT_USAGE},
        {{"set", "--forward", "--reverse"}, CTL_EXIT_USAGE},
        {{"--emulate-answer", "fail", "set"}, CTL_EXIT_USAGE},
        {{"set", "--key", "12", "--print-config"}, CTL_EXIT_USAGE},
        {{"set", "--key-file", "/nonexistent/key"}, CTL_EXIT_USAGE},
        {{"set", "--config", "/nonexistent/tk318ctl.conf"}, CTL_EXIT_USAGE},
        {{"baud", "--device", "/dev/hidraw99"}, CTL_EXIT_NO_READER},
    };
    m_backend.AttachReader();
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.args));
        std::vector<std::string> args = test.args;
        args.insert(args.begin(), "--json");
        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, test.nExitCode);
        EXPECT_EQ(std::count(run.strOut.begin(), run.strOut.end(), '\n'), 1) << run.strOut;
        const QJsonObject document = ParseJson(run.strOut);
        EXPECT_EQ(document["exit"].toInt(), test.nExitCode);
        EXPECT_EQ(document["readers"].toArray(), QJsonArray());
        const std::string strError = document["error"].toString().toStdString();
        EXPECT_FALSE(strError.empty());
        EXPECT_EQ(run.strErr.rfind("tk318ctl: " + strError, 0), 0u) << run.strErr;

        const CRun text = Run(test.args);
        EXPECT_EQ(text.nExitCode, test.nExitCode);
        EXPECT_EQ(text.strOut, "");
        EXPECT_EQ(text.strErr, run.strErr);
    }
}
} // namespace
