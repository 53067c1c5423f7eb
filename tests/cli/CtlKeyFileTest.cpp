#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/CtlExitCodes.h"
#include "cli/CtlReaders.h"
#include "device/EmulatedHidBackend.h"
#include "tests/cli/CtlFileFixture.h"

namespace {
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
} // namespace
