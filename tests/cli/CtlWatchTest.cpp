#include <algorithm>
#include <csignal>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "cli/CtlExitCodes.h"
#include "cli/CtlReaders.h"
#include "cli/ReaderFilter.h"
#include "cli/ReportText.h"
#include "device/EmulatedHidBackend.h"
#include "device/HidStatus.h"
#include "tests/cli/CtlCommandFixture.h"

namespace {
// watch on the emulated readers; a stop is a signal number and the wake raised.
class CtlWatchTest : public CtlCommandTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_stopWake.IsValid());
        m_pStopWake = &m_stopWake;
    }
    void Stop() {
        m_nStopSignal = SIGTERM;
        m_stopWake.Raise();
    }

    CLoopWake m_stopWake;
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
        // ... which then is pulled out, and its line ends the burst. Its thread may come to it
        // after every good reader's: it is pulled out while it waits for the answer, not before
        // it was sent the command.
        AwaitWrites(silent, 1);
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
// A backend on which udev may apply its rules, and may send its event, while watch opens the
// node: that open is refused still.
class CRulesDuringOpenBackend : public EmulatedHidBackend {
public:
    uint8_t OpenDevicePath(const std::string& strPath, uint16_t vid, uint16_t pid,
                           std::unique_ptr<HidConnection>& connection) override {
        const uint8_t status = EmulatedHidBackend::OpenDevicePath(strPath, vid, pid, connection);
        if (status == HID_DEVICE_PERMISSION_DENIED) {
            ++m_nRefused;
            if (m_bRulesLift)
                FailOpens(m_nReader, HID_DEVICE_SUCCESS);
            if (m_bEvent)
                SettleDevice(m_nReader);
        }
        return status;
    }
    bool MayOpenDeviceNode(const std::string& strPath) override {
        return m_bModeAdmits || EmulatedHidBackend::MayOpenDeviceNode(strPath);
    }

    DeviceId m_nReader = -1;
    bool m_bRulesLift = true;   // the open after the refused one succeeds
    bool m_bEvent = true;       // udev's event for the node comes as the open is refused
    bool m_bModeAdmits = false; // the node's mode admits watch whatever its opens do
    std::atomic<int> m_nRefused = 0;
};

// A refusal that udev's rules lifted before its outcome was judged is no failure, whether udev's
// event for the node came before the outcome, after it, or not yet: the node is tried again at
// once, and its one line is the acknowledgement. A node whose mode admits watch while its opens
// are refused (a device cgroup, say) is tried once more, then reported.
TEST_F(CtlWatchTest, ARefusalOvertakenByUdevsEventIsNotReported) {
    const struct {
        const char* pszWhat;
        bool bRulesLift;
        bool bEvent;
        bool bModeAdmits;
        const char* pszLine;
        int nExitCode;
        int nRefused;
    } cases[] = {
        {"udev's event comes", true, true, false, "acknowledged", CTL_EXIT_DONE, 1},
        {"udev's event is late", true, false, false, "acknowledged", CTL_EXIT_DONE, 1},
        {"the mode admits, the open refuses", false, false, true,
         "failed: permission denied on the reader's device node", CTL_EXIT_IO_ERROR, 2},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszWhat);
        CRulesDuringOpenBackend backend;
        backend.m_nReader = backend.AttachReader("RACE", ReaderAnswer::Acknowledge);
        backend.FailOpens(backend.m_nReader, HID_DEVICE_PERMISSION_DENIED);
        backend.m_bRulesLift = test.bRulesLift;
        backend.m_bEvent = test.bEvent;
        backend.m_bModeAdmits = test.bModeAdmits;
        const CRun run = Run({"watch", "--once", "--timeout", "30"}, nullptr, &backend);

        EXPECT_EQ(run.nExitCode, test.nExitCode);
        EXPECT_TRUE(
            std::regex_match(run.strOut, std::regex("[0-9: .-]+  emulated:0  RACE  " +
                                                    std::string(test.pszLine) + "[^\\n]*\\n")))
            << run.strOut;
        EXPECT_EQ(backend.Device(backend.m_nReader).WrittenReports().size(),
                  test.nExitCode == CTL_EXIT_DONE ? 1u : 0u);
        EXPECT_EQ(backend.m_nRefused, test.nRefused);
    }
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
