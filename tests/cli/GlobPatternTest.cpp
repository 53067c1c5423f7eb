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
