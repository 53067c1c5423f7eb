/*
 * Checks the advice shown when the reader's device node may not be opened, against a private
 * folder tree instead of the machine's udev setup. A fixture makes rules folders and a node; the
 * facts read from them become paragraphs, which the tests compare as flattened text or one by one.
 * Where the folders come from the environment instead, a scoped guard sets the variable and puts
 * it back, because the environment is shared by the whole process. The last test covers only the
 * filling of numbered placeholders and needs no files.
 */
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "protocol/PermissionHint.h"
#include "tests/TempFolder.h"

namespace {
namespace fs = std::filesystem;

// Three rules folders of the test's own, the first one udev's most preferred, and a node.
class PermissionHintTest : public testing::Test {
protected:
    void SetUp() override {
        // The order is the precedence: a rule file in etc hides one of the same name in run or
        // lib.
        for (const char* pszDir : {"etc", "run", "lib"}) {
            fs::create_directories(m_root / pszDir);
            m_astrDirs.push_back((m_root / pszDir).string());
        }
        m_strNode = (m_root / "hidraw7").string();
        std::ofstream(m_strNode).put('x');
        // The mode a new file gets depends on the umask, so it is set outright; the expected text
        // quotes 0640.
        ASSERT_EQ(chmod(m_strNode.c_str(), 0640), 0);
    }

    // The hint as one text: each paragraph, then its whole lines in brackets.
    std::string Hint(const std::string& strNodeShown, const std::string& strNode) const {
        // A paragraph "Permission denied on the reader's device node" with the whole line
        // /dev/hidraw7 becomes that text, " [/dev/hidraw7]" and a newline. The path shown is
        // passed apart from the node examined, so the expected text can name a fixed path while
        // the facts come from the temporary file.
        std::string strText;
        for (const CHintParagraph& paragraph :
             DescribePermissionDenied(strNodeShown, ReadNodeAccessFacts(strNode, m_astrDirs))) {
            strText += paragraph.strText;
            for (const std::string& strLine : paragraph.astrWholeLines)
                strText += " [" + strLine + "]";
            strText += "\n";
        }
        return strText;
    }

    const CTempFolder m_folder{"tk318-hint-"};
    // Initialised from m_folder, so it must stay declared after it.
    const fs::path m_root = m_folder.Path();
    std::vector<std::string> m_astrDirs;
    std::string m_strNode;
};

TEST_F(PermissionHintTest, NamesTheRuleOnlyWhenUdevHasNone) {
    const std::string strMissing =
        "Permission denied on the reader's device node [/dev/hidraw7]\n"
        "The reader needs the udev rule that this program's package installs "
        "[" TK318_UDEV_RULE_FILE "]\n"
        "Without the package, copy the rule from the sources and have udev read it "
        "[sudo cp res/60-tk318.rules /etc/udev/rules.d/] [sudo udevadm control --reload]\n"
        "Then unplug the reader and plug it in again\n";
    // getpwuid may reuse one static buffer, so each name is copied into a string before the next
    // call.
    const std::string strUser = getpwuid(geteuid())->pw_name;
    const std::string strOwner = getpwuid(getuid())->pw_name;
    const std::string strGroup = getgrgid(getgid())->gr_name;
    const std::string strInstalledIn = "The reader's udev rule is installed [";
    // The test's user owns the node and 0640 lets an owner read and write, yet this text is
    // expected: the hint takes the refusal as given and does not test access itself.
    const std::string strOwnerLine = "The node belongs to user " + strOwner + " and group " +
                                     strGroup + " with mode 0640, and user " + strUser +
                                     " may not open it\n";
    // The first folder that holds the file name decides, even when what it holds is empty. With an
    // empty etc/60-tk318.rules and a filled one in lib, the result is therefore "no rule", not
    // "lib".
    const struct {
        const char* pszWhat;
        std::vector<std::pair<std::string, std::string>> files; // folder/name, what it holds
        std::string strRuleSeen;                                // empty: none
    } cases[] = {
        {"no rule", {}, ""},
        {"in the last folder", {{"lib/60-tk318.rules", "SUBSYSTEM==\"hidraw\"\n"}}, "lib"},
        {"in two: the first one is read",
         {{"run/60-tk318.rules", "SUBSYSTEM==\"hidraw\"\n"},
          {"lib/60-tk318.rules", "SUBSYSTEM==\"hidraw\"\n"}},
         "run"},
        {"hidden by an empty file",
         {{"etc/60-tk318.rules", ""}, {"lib/60-tk318.rules", "SUBSYSTEM==\"hidraw\"\n"}},
         ""},
        {"hidden by a link to /dev/null",
         {{"etc/60-tk318.rules", "/dev/null"}, {"lib/60-tk318.rules", "SUBSYSTEM==\"hidraw\"\n"}},
         ""},
        {"another rule only", {{"lib/61-other.rules", "SUBSYSTEM==\"hidraw\"\n"}}, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.pszWhat);
        // The text "/dev/null" is a marker for a link to it, not file content. Each stream is a
        // temporary that closes at the end of its statement, so the rule is on disk before the
        // hint is read.
        for (const auto& [strFile, strText] : test.files) {
            if (strText == "/dev/null")
                fs::create_symlink("/dev/null", m_root / strFile);
            else
                std::ofstream(m_root / strFile) << strText;
        }
        const std::string strHint = Hint("/dev/hidraw7", m_strNode);
        if (test.strRuleSeen.empty()) {
            // Comparing the whole text also shows that the owner line is left out when no rule is
            // found, although the node can be examined.
            EXPECT_EQ(strHint, strMissing);
        } else {
            EXPECT_EQ(strHint, "Permission denied on the reader's device node [/dev/hidraw7]\n" +
                                   strInstalledIn +
                                   (m_root / test.strRuleSeen / "60-tk318.rules").string() + "]\n" +
                                   strOwnerLine +
                                   "The rule gives the node to the user of the active local "
                                   "session at the seat; a login over the network or a service "
                                   "gets it only through the node's group\n"
                                   "A reader plugged in before the rule was installed gets it "
                                   "when it is unplugged and plugged in again\n");
            // A node that cannot be seen, or none named, is not described.
            for (const std::string& strNode : {std::string(), (m_root / "gone").string()}) {
                const std::string strUnseen = Hint("", strNode);
                EXPECT_EQ(strUnseen.find("The node belongs"), std::string::npos) << strUnseen;
                // Position 0 with the newline right after "node" shows that the text starts with
                // this paragraph and that no bracketed path follows it.
                EXPECT_EQ(strUnseen.find("Permission denied on the reader's device node\n"), 0u)
                    << strUnseen;
            }
        }
        // Every case shares the fixture's folders, so a leftover lib/60-tk318.rules would make
        // "another rule only" find a rule. Removing a link leaves its target alone.
        for (const auto& [strFile, strText] : test.files)
            fs::remove(m_root / strFile);
    }
}
// Run with TK318_UDEV_RULE_DIRS as given (unset when none), then with it as it was.
class CRuleDirsVariable {
public:
    explicit CRuleDirsVariable(const std::optional<std::string>& value) {
        // The old value is copied before Set changes the environment, which may invalidate the
        // pointer. A variable that was unset leaves m_was without a value, which differs from one
        // set to an empty string.
        if (const char* pszWas = std::getenv(NAME))
            m_was = pszWas;
        Set(value);
    }
    ~CRuleDirsVariable() { Set(m_was); }
    // A copy would restore the variable a second time, at the end of its own lifetime.
    CRuleDirsVariable(const CRuleDirsVariable&) = delete;
    CRuleDirsVariable& operator=(const CRuleDirsVariable&) = delete;

private:
    static void Set(const std::optional<std::string>& value) {
        if (value)
            setenv(NAME, value->c_str(), 1);
        else
            unsetenv(NAME);
    }
    static constexpr const char* NAME = "TK318_UDEV_RULE_DIRS";
    std::optional<std::string> m_was;
};

// The folders named replace udev's, so that a test sees none of the machine's rules.
TEST(UdevRuleDirsTest, TheVariableNamesTheFoldersInstead) {
    // Empty parts between colons are dropped, so "::/a::/b:" gives /a and /b. A variable set to
    // nothing gives no folders at all, rather than udev's usual ones.
    const struct {
        std::optional<std::string> variable;
        std::vector<std::string> astrDirs;
    } cases[] = {
        {"/a/rules.d", {"/a/rules.d"}},
        {"/a:/b c", {"/a", "/b c"}},
        {"::/a::/b:", {"/a", "/b"}},
        {"", {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(*test.variable);
        // The guard needs a name: an unnamed temporary would restore the variable before
        // UdevRuleDirs reads it.
        const CRuleDirsVariable variable(test.variable);
        EXPECT_EQ(UdevRuleDirs(), test.astrDirs);
    }
    const CRuleDirsVariable unset(std::nullopt);
    const std::vector<std::string> astrUdevs = UdevRuleDirs();
    ASSERT_FALSE(astrUdevs.empty());
    EXPECT_EQ(astrUdevs.front(), "/etc/udev/rules.d");
    // Only the first folder's place is fixed; these may come in any order after it.
    for (const char* pszDir : {"/run/udev/rules.d", "/usr/lib/udev/rules.d", "/lib/udev/rules.d"})
        EXPECT_NE(std::find(astrUdevs.begin(), astrUdevs.end(), pszDir), astrUdevs.end()) << pszDir;
}

// The hint that the window and tk318ctl give reads the folders named, and none of udev's.
TEST_F(PermissionHintTest, TheSystemsHintReadsTheFoldersNamed) {
    std::ofstream(m_root / "lib" / "60-tk318.rules") << "SUBSYSTEM==\"hidraw\"\n";
    for (const bool bWithRule : {false, true}) {
        SCOPED_TRACE(bWithRule);
        // The rule lies in lib alone, so naming etc must give the "missing" hint. This pass would
        // fail if udev's own folders were read on a machine with the rule installed.
        const CRuleDirsVariable variable((m_root / (bWithRule ? "lib" : "etc")).string());
        const std::vector<CHintParagraph> hint = DescribePermissionDenied(m_strNode);
        // Stops the test before the indexing below if there are fewer than two paragraphs.
        ASSERT_GE(hint.size(), 2u);
        EXPECT_EQ(hint[0].astrWholeLines, std::vector<std::string>{m_strNode});
        if (bWithRule)
            EXPECT_EQ(hint[1].astrWholeLines,
                      std::vector<std::string>{(m_root / "lib" / "60-tk318.rules").string()});
        else
            EXPECT_EQ(hint[1].astrWholeLines, std::vector<std::string>{TK318_UDEV_RULE_FILE});
    }
}
} // namespace

// The window fills the translated text with the same arguments: a name that holds a % sign is
// shown as it is, not filled in turn.
TEST(FillHintArgumentsTest, FillsEachPlaceholderOnceAndLeavesTheRest) {
    // Replacing one placeholder after another would turn "50%2" into "50bob"; the inserted text
    // must not be scanned again. A placeholder is a single digit, so "%10" is %1 followed by a 0,
    // and one without an argument, such as %3 here, stays as written.
    const struct {
        const char* pszText;
        std::vector<std::string> astrArguments;
        const char* pszFilled;
    } cases[] = {
        {"user %1 and group %2", {"ann", "plugdev"}, "user ann and group plugdev"},
        {"%2 before %1", {"one", "two"}, "two before one"},
        {"group %1 of user %2", {"50%2", "bob"}, "group 50%2 of user bob"},
        {"%1 of %3", {"a"}, "a of %3"},
        {"100% and %", {}, "100% and %"},
        {"%10", {"x"}, "x0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillHintArguments(c.pszText, c.astrArguments), c.pszFilled) << c.pszText;
}
