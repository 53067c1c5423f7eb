/*
 * Checks WrapHelpText in two ways. A table of short texts is wrapped at 40 columns and compared
 * with the exact result, one rule to a case. A longer help text is then wrapped at 80 and checked
 * for what must hold of any result, the line width and the sequence of words, along with one line
 * whose place is known.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <sstream>
#include <string>

#include "protocol/HelpText.h"

namespace {
// One row of the table; pszName serves both as the printed value and, after cleaning, as the
// test's name.
struct WrapCase {
    const char* pszName;
    std::string text;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrapCase; without it a failure would print the struct's raw bytes.
void PrintTo(const WrapCase& wrapCase, std::ostream* pOut) {
    *pOut << wrapCase.pszName;
}

// At 40 columns.
const WrapCase kWrapCases[] = {
    {"short lines stay as they are",
     "Usage: tool [OPTIONS]\n\nOptions:\n  -h,--help  Print this help message\n",
     "Usage: tool [OPTIONS]\n\nOptions:\n  -h,--help  Print this help message\n"},
    {"a paragraph goes on under its indent",
     "A reader made in software that answers as the reader does, so that it can be tried.",
     "A reader made in software that answers\nas the reader does, so that it can be\ntried."},
    {"an option goes on under its description",
     "  --serial TEXT     The serial number string, without it the process id of the reader",
     "  --serial TEXT     The serial number\n                    string, without it\n"
     "                    the process id of\n                    the reader"},
    {"a line without a description goes on under its indent",
     "  --flood MS:INT in [1 - 60000] and more words here",
     "  --flood MS:INT in [1 - 60000] and more\n  words here"},
    {"a description on a line of its own goes on under it",
     "  --flood MS\n                    Send an unasked 100-byte input report 1 every this many ms",
     "  --flood MS\n                    Send an unasked\n                    100-byte input\n"
     "                    report 1 every this\n                    many ms"},
    {"a run of blanks is not left at a line's end", std::string(35, 'x') + "     yyyy",
     std::string(35, 'x') + "\nyyyy"},
    {"a word longer than the width stays whole", "a " + std::string(45, 'b') + " c",
     "a\n" + std::string(45, 'b') + "\nc"},
    {"a line of blanks alone is kept", std::string(50, ' ') + "\nx", std::string(50, ' ') + "\nx"},
};

class WrapHelpTextTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapHelpTextTest, WrapsAsExpected) {
    // In the --serial case the description starts at column 20, which leaves 20 characters a line:
    // "The serial number" takes 17, and " string," would make 25, so "string," goes to the next
    // line under the same column.
    EXPECT_EQ(WrapHelpText(GetParam().text, 40), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrapHelpTextTest, testing::ValuesIn(kWrapCases),
                         [](const testing::TestParamInfo<WrapCase>& info) {
                             // GoogleTest allows no blanks or punctuation in these names, so each
                             // such character becomes an underscore: "a line's end" gives
                             // a_line_s_end. Names that differ only in punctuation would collide,
                             // and they must be unique.
                             std::string strName;
                             for (const char c : std::string(info.param.pszName))
                                 strName += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return strName;
                         });

// Every line within the width, and not a word lost, moved or split.
TEST(WrapHelpText, KeepsEveryWordWithinTheWidth) {
    const std::string strHelp =
        "A reader made in software: a USB HID device that answers as the reader does, so that it "
        "can be tried without hardware.\nUsage: tool [OPTIONS]\n\nOptions:\n"
        "  --udc TEXT Needs: --usb     The USB device controller to plug into (one of "
        "/sys/class/udc; without it the first free one)\n"
        "  --flood MS:INT in [1 - 60000]\n"
        "                              Send an unasked 100-byte input report 1 every this many "
        "milliseconds, and one just ahead of each answer\n";
    const std::string strWrapped = WrapHelpText(strHelp, 80);
    std::istringstream lines(strWrapped);
    for (std::string strLine; std::getline(lines, strLine);)
        EXPECT_LE(strLine.size(), 80u) << strLine;
    // Splits at any whitespace and joins with single blanks, so line breaks and indents drop out
    // of the comparison while a lost, split or reordered word still shows.
    const auto words = [](const std::string& strText) {
        std::istringstream in(strText);
        std::string strWords;
        for (std::string strWord; in >> strWord;)
            strWords += strWord + ' ';
        return strWords;
    };
    EXPECT_EQ(words(strWrapped), words(strHelp));
    // The word check cannot see indents, so one continuation is pinned here. The description
    // starts at column 30, leaving 50 characters; the text up to "(one of" takes 46, so the path
    // has to begin the next line under that column.
    EXPECT_NE(strWrapped.find("\n                              /sys/class/udc; without it the "
                              "first free one)\n"),
              std::string::npos)
        << strWrapped;
}
} // namespace
