#include <clocale>
#include <cstdlib>

#include <gtest/gtest.h>

#include "cli/CtlLocale.h"

namespace {
TEST(CtlLocaleTest, DeviceStringsDecodeWithoutALocaleSet) {
    for (const char* pszName : {"LC_ALL", "LC_CTYPE", "LANG"})
        unsetenv(pszName);
    UseUtf8CharacterLocale();
    wchar_t text[8] = {};
    EXPECT_EQ(std::mbstowcs(text, "\xe4\xb8\xad\xc3\xa9", 8), 2u);
    EXPECT_EQ(text[0], L'\u4e2d');
    setenv("LANG", "C", 1);
    UseUtf8CharacterLocale();
    EXPECT_EQ(std::mbstowcs(text, "\xc3\xa9", 8), 1u);
    std::setlocale(LC_CTYPE, "C");
}
} // namespace
