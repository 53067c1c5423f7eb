#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/NodeIdentity.h"
#include "tests/TempFolder.h"

namespace {
TEST(CtlReadersTest, ANodeMatchesByAnyNameOfIt) {
    const CTempFolder temp("tk318ctl-test-");
    const std::filesystem::path& folder = temp.Path();
    std::filesystem::create_symlink("/dev/null", folder / "reader");
    std::ofstream(folder / "file") << "x";
    std::filesystem::create_symlink(folder / "file", folder / "file-link");
    const struct {
        std::filesystem::path given;
        std::string strNode;
        bool bSame;
    } cases[] = {
        {"/dev/null", "/dev/null", true},
        {folder / "reader", "/dev/null", true}, // a symlink to the device node
        {"/dev/../dev/null", "/dev/null", true},
        {folder / "reader", "/dev/zero", false},
        {"/dev/zero", "/dev/null", false},
        {folder / "file-link", (folder / "file").string(), true},
        {folder / "file", "/dev/null", false},
        {folder / "missing", "/dev/null", false},
        {"emulated:0", "emulated:0", true},
        {"emulated:1", "emulated:0", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.given.string() + " " + test.strNode);
        EXPECT_EQ(IsSameNode(test.given.string(), test.strNode), test.bSame);
    }
}
} // namespace
