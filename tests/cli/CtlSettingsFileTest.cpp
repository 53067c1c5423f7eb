#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/CtlExitCodes.h"
#include "cli/CtlReaders.h"
#include "device/EmulatedHidBackend.h"
#include "tests/cli/CtlFileFixture.h"

namespace {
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
    const std::string strKeyFile = WriteKeyFile("key", "0102\n");
    const std::string strOpen = WriteKeyFile("open", "pages = 1\nkey = 0102\n", 0644);
    const CRun open = Run({"set", "--config", strOpen, "--print-config", "--key-file", strKeyFile});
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

// Whoever can change a settings file without a key can still name a key-file of their own or
// lift the allow-lists: set and watch warn of it.
TEST_F(CtlSettingsFileTest, SettingsOthersCanChangeAreWarnedOf) {
    m_backend.AttachReader();
    for (const mode_t mode : {0620, 0602, 0666}) {
        const std::string strFile =
            WriteKeyFile("settings-" + std::to_string(mode), "reverse = true\n", mode);
        char szMode[8];
        std::snprintf(szMode, sizeof szMode, "%04o", mode);
        const std::string strWarning = "tk318ctl: warning: --config " + strFile + ": mode " +
                                       szMode +
                                       " lets other users change the settings, the key-file and "
                                       "the allow-lists among them; chmod go-w the file\n";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"set", "--config", strFile},
              std::vector<std::string>{"watch", "--once", "--config", strFile}}) {
            SCOPED_TRACE(args.front() + " " + szMode);
            const CRun run = Run(args);
            EXPECT_EQ(run.nExitCode, CTL_EXIT_DONE) << run.strErr;
            EXPECT_EQ(run.strErr.rfind(strWarning, 0), 0u) << run.strErr;
        }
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

// As ssh's StrictModes has it: a key in a file that another user owns is theirs to read and
// change, whatever the mode. set warns, watch refuses; root's files and the user's own pass.
TEST_F(CtlSettingsFileTest, AKeyInAFileAnotherUserOwnsIsRefusedByWatchAndWarnedOfBySet) {
    if (geteuid() != 0)
        GTEST_SKIP() << "a file of another user's is made with chown, which only root may do";
    constexpr uid_t OTHER_USER = 65534;
    const std::string strOwner = "owned by uid 65534";
    const std::string strWhy = ", who can read and change the key; chown it to you or root";
    const std::string strKeyFile = WriteKeyFile("key", "0102\n");
    const std::string strSettings = WriteKeyFile("settings", "pages = 1\nkey = 0102\n");
    const std::string strKeyless = WriteKeyFile("keyless", "pages = 1\n");
    for (const std::string& strPath : {strKeyFile, strSettings, strKeyless})
        ASSERT_EQ(chown(strPath.c_str(), OTHER_USER, OTHER_USER), 0) << strPath;
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();

    const struct {
        std::vector<std::string> args;
        int nExitCode;
        std::string strMessage; // the start of stderr, up to the owner's name
    } cases[] = {
        {{"set", "--key-file", strKeyFile},
         CTL_EXIT_DONE,
         "tk318ctl: warning: --key-file " + strKeyFile + ": " + strOwner},
        {{"set", "--config", strSettings},
         CTL_EXIT_DONE,
         "tk318ctl: warning: --config " + strSettings + ": " + strOwner},
        {{"watch", "--once", "--key-file", strKeyFile},
         CTL_EXIT_USAGE,
         "tk318ctl: --key-file " + strKeyFile +
             ": watch takes the key only from a file that you or root own: " + strOwner},
        {{"watch", "--once", "--config", strSettings},
         CTL_EXIT_USAGE,
         "tk318ctl: " + strSettings +
             ":2: key: watch takes the key only from a file that you or root own: " + strOwner},
        // Without a key, the settings are no secret.
        {{"watch", "--once", "--config", strKeyless}, CTL_EXIT_DONE, "tk318ctl: watching"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(testing::PrintToString(test.args));
        const size_t nSent = Written(id, Channel::Interrupt).size();
        const CRun run = Run(test.args);
        EXPECT_EQ(run.nExitCode, test.nExitCode) << run.strErr;
        EXPECT_EQ(run.strErr.rfind(test.strMessage, 0), 0u) << run.strErr;
        if (test.strMessage.find(strOwner) != std::string::npos) {
            EXPECT_NE(run.strErr.find(strWhy), std::string::npos) << run.strErr;
        }
        EXPECT_EQ(Written(id, Channel::Interrupt).size(),
                  nSent + (test.nExitCode == CTL_EXIT_DONE ? 1 : 0));
    }
}

// The service's credentials are systemd's copies, the service user's alone: watch --check-files,
// run as root on their sources, judges them as watch judges its files, a key-file found beside
// the settings, and sends nothing.
TEST_F(CtlSettingsFileTest, CheckFilesJudgesTheSourcesAsWatchDoes) {
    m_backend.AttachReader();
    const std::string strOpenKey = "mode 0644 lets other users read the key; chmod go-r the file";
    const struct {
        std::string strName;
        std::string strSettings;
        mode_t nSettingsMode;
        mode_t nKeyFileMode; // card-key beside the settings; 0: none
        int nExitCode;
        std::string strErr; // after the settings' path
    } cases[] = {
        {"own", "key = 0102\n", 0600, 0, CTL_EXIT_DONE, ""},
        {"open", "pages = 1\nkey = 0102\n", 0644, 0, CTL_EXIT_USAGE,
         ":2: key: watch takes the key only from a file that only its owner can read: " +
             strOpenKey + " (see tk318ctl --help)\n"},
        {"key-file", "key-file = card-key\n", 0600, 0600, CTL_EXIT_DONE, ""},
        {"open-key-file", "key-file = card-key\n", 0600, 0644, CTL_EXIT_DONE,
         "/card-key: " + strOpenKey + "\n"},
        // Encrypted by systemd-creds, say: the credential's source is elsewhere.
        {"key-file-elsewhere", "key-file = card-key\n", 0600, 0, CTL_EXIT_DONE, ""},
        {"changeable", "pages = 1\n", 0666, 0, CTL_EXIT_DONE,
         ": mode 0666 lets other users change the settings, the key-file and the allow-lists "
         "among them; chmod go-w the file\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.strName);
        const std::string strDir = m_strDir + "/" + test.strName;
        ASSERT_EQ(mkdir(strDir.c_str(), 0700), 0);
        const std::string strSettings =
            WriteKeyFile(test.strName + "/tk318ctl.conf", test.strSettings, test.nSettingsMode);
        if (test.nKeyFileMode != 0)
            WriteKeyFile(test.strName + "/card-key", "0102\n", test.nKeyFileMode);
        const CRun run = Run({"watch", "--check-files", "--config", strSettings});
        EXPECT_EQ(run.nExitCode, test.nExitCode);
        EXPECT_EQ(run.strOut, "");
        const std::string strWarned = test.nKeyFileMode != 0
                                          ? "tk318ctl: warning: --key-file " + strDir
                                          : "tk318ctl: warning: --config " + strSettings;
        EXPECT_EQ(run.strErr, test.strErr.empty() ? ""
                              : test.nExitCode == CTL_EXIT_USAGE
                                  ? "tk318ctl: " + strSettings + test.strErr
                                  : strWarned + test.strErr);
    }
    if (geteuid() == 0) {
        // Its key unread: an empty file would be refused by watch itself.
        const std::string strKeyFile = WriteKeyFile("others-card-key", "", 0600);
        ASSERT_EQ(chown(strKeyFile.c_str(), 65534, 65534), 0);
        const CRun run = Run({"watch", "--check-files", "--key-file", strKeyFile});
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strErr.rfind("tk318ctl: --key-file " + strKeyFile +
                                       ": watch takes the key only from a file that you or "
                                       "root own: owned by uid 65534",
                                   0),
                  0u)
            << run.strErr;
    }
    EXPECT_EQ(m_backend.OpenCount(), 0u);
}

// The service's settings are the window's opening values: what set alone sends.
TEST_F(CtlSettingsFileTest, TheServicesSettingsAreTheWindowsOpeningValues) {
    EXPECT_EQ(SentBy({"set", "--config", TK318_SERVICE_SETTINGS_FILE}), SentBy({"set"}));
    const CRun printed = Run({"set", "--config", TK318_SERVICE_SETTINGS_FILE, "--print-config"});
    EXPECT_EQ(printed.nExitCode, CTL_EXIT_DONE);
    EXPECT_NE(printed.strOut.find("\ntimeout = 2\n"), std::string::npos) << printed.strOut;
}

// A flag's value, where one is given, is true or false: CLI11 took 1x, 1e5 and any hex
// digits that begin with one as true, -1 and 0x1 as false.
TEST_F(CtlSettingsFileTest, AFlagsValueIsTrueOrFalseAlone) {
    const std::vector<std::vector<std::string>> refused = {
        {"set", "--reverse=1x"}, {"set", "--reverse=1e5"}, {"set", "--all=13579BDF2468"},
        {"set", "--all=-1"},     {"set", "--all=0x1"},     {"set", "--reverse=yes"},
        {"set", "--reverse=1"},  {"set", "--reverse="},    {"set", "--reverse=A1B2C3D4E5F6"},
        {"--json=1", "list"},    {"watch", "--once=1x"},   {"set", "--print-config=on"},
    };
    // What takes a value as true sends to it, and watch --once ends.
    const EmulatedHidBackend::DeviceId id = m_backend.AttachReader();
    for (const std::vector<std::string>& args : refused) {
        SCOPED_TRACE(testing::PrintToString(args));
        const std::string& strArgument = args[args[0] == "--json=1" ? 0 : 1];
        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strErr, "tk318ctl: " + strArgument.substr(0, strArgument.find('=')) +
                                  ": a flag's value, where one is given, is true or false (see "
                                  "tk318ctl --help)\n");
    }
    EXPECT_EQ(m_backend.OpenCount(), 0u);
    m_backend.Detach(id);
    // Given so, a value means what it says; other options' values are theirs to judge.
    EXPECT_EQ(SentBy({"set", "--reverse=true", "--data=false"}), SentBy({"set", "--reverse"}));
    EXPECT_EQ(Run({"--emulate=2x", "list"}).nExitCode, CTL_EXIT_USAGE);

    const uint32_t nOpened = m_backend.OpenCount();
    const char* const apszValues[] = {"1x", "1e5", "13579BDF2468", "1", "yes", "\"on\""};
    for (size_t i = 0; i < std::size(apszValues); ++i) {
        SCOPED_TRACE(apszValues[i]);
        const std::string strFile =
            WriteKeyFile("flag-" + std::to_string(i),
                         std::string("pages = 2\nreverse = ") + apszValues[i] + "\n");
        const CRun run = Run({"set", "--config", strFile});
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strErr, "tk318ctl: " + strFile +
                                  ":2: reverse: a choice is made with true; for the other way, "
                                  "name the other option = true (see tk318ctl --help)\n");
    }
    EXPECT_EQ(m_backend.OpenCount(), nOpened);
}

TEST_F(CtlSettingsFileTest, PrintConfigNeverWritesTheKeyAsDigits) {
    const std::string strFile = WriteKeyFile("settings", "key = 0A0B0C\n");
    const std::string strDigits =
        "--print-config writes the key only as a key-file line, never as digits: put the digits "
        "in a file that only you can read and give --key-file";
    // Standard input is read once: a file that names it has no key when it is read.
    const std::string strStdin =
        "--print-config writes the key only as a key-file line that names a file, not standard "
        "input: put the digits in a file that only you can read and give --key-file";
    for (const auto& [args, strError] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"set", "--key", "0A0B0C", "--print-config"}, strDigits},
             {{"set", "--config", strFile, "--print-config"}, strDigits},
             {{"set", "--key-file", "-", "--print-config"}, strStdin}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CRun run = Run(args);
        EXPECT_EQ(run.nExitCode, CTL_EXIT_USAGE);
        EXPECT_EQ(run.strOut, "");
        EXPECT_EQ(run.strErr, "tk318ctl: " + strError + "\n");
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
} // namespace
