#include <string>

#include <gtest/gtest.h>

#include "cli/CtlLocale.h"
#include "cli/GlobPattern.h"

namespace {
// The patterns of --only-port and --only-serial, matched as the shell matches a word, in the
// character locale that tk318ctl takes.
TEST(GlobPatternTest, MatchesAsTheShellDoes) {
    UseUtf8CharacterLocale();
    const struct {
        const char* pszPattern;
        const char* pszText;
        bool bMatches;
    } cases[] = {
        {"pci-0000:00:14.0-usb-0:3:1.0", "pci-0000:00:14.0-usb-0:3:1.0", true},
        {"pci-0000:00:14.0-usb-0:3:1.0", "pci-0000:00:14.0-usb-0:3:1.1", false},
        {"*-usb-0:3:*", "pci-0000:00:14.0-usb-0:3:1.0", true},
        {"*-usb-0:3:*", "pci-0000:00:14.0-usb-0:4:1.0", false},
        {"*", "", true},
        {"*", "/a/.b", true}, // no special / or leading .
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"a*b", "abab", true},
        {"?", "", false},
        {"?", "é", true}, // one character, two bytes
        {"[0-9]", "7", true},
        {"[0-9]", "a", false},
        {"[!0-9]", "a", true},
        {"[^0-9]", "7", false},
        {"[]x]", "]", true},
        {"[a-]", "-", true},
        {"[[:digit:]]*", "3-1", true},
        {"[[:upper:]]", "a", false},
        {"[[:nosuch:]]", "a", false},
        {"[ab", "[ab", true}, // no closing ]: an ordinary [
        {"[ab", "a", false},
        {"[[", "[[", true},
        // Ill-formed, read as fnmatch reads them: a range cut off matches nothing, a [: that
        // starts no class name is an ordinary member, and only what comes before the member
        // that matched must be well formed.
        {"[a-", "[a-", false},
        {"x[a-", "xa", false},
        {"[[:alpha]", ":", true},
        {"[[:]", "[", true},
        {"[[:]", "[:", false},
        {"[[:nosuch:]a]", "a", false},
        {"[a[:nosuch:]]", "a", true},
        {"[a[:alpha:]", "a[:alpha:", false},
        {"[a[=b", "a", false},
        // A character named by itself: [.a.] and [=a=] are a.
        {"[[.a.]]", "a", true},
        {"[[.a.]-c]", "b", true},
        {"[[.ab.]]", "a", false},
        {"[[=a=]b]", "a", true},
        {"[[=a=]b]", "=", false},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"[\\]]", "]", true},
        {"a\\", "a\\", false}, // a lone \ at the end matches nothing
        {"SN-??", "SN-42", true},
        {"SN-é*", "SN-é1", true},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)", true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(MatchesGlob(test.pszPattern, test.pszText), test.bMatches)
            << test.pszPattern << " on " << test.pszText;
}
} // namespace
