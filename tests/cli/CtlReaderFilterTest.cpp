#include <regex>
#include <string>
#include <vector>

#include <fcntl.h>

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "cli/CtlExitCodes.h"
#include "cli/CtlReaders.h"
#include "cli/ReaderFilter.h"
#include "device/EmulatedHidBackend.h"
#include "tests/cli/CtlFileFixture.h"

namespace {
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
} // namespace
