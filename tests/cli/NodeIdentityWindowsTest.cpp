#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "cli/NodeIdentity.h"
#include "tests/TempFolder.h"

namespace {
// --device names a reader by its interface path in any case, or a file by any of its names.
TEST(CtlReadersTest, ANodeMatchesByAnyNameOfIt) {
    const CTempFolder temp("tk318ctl-test-");
    const std::filesystem::path& folder = temp.Path();
    std::ofstream(folder / "file") << "x";
    std::ofstream(folder / "other") << "x";
    std::filesystem::create_hard_link(folder / "file", folder / "file-link");
    const std::string strReader =
        R"(\\?\hid#vid_10c4&pid_8468#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030})";
    const struct {
        std::string strGiven;
        std::string strNode;
        bool bSame;
    } cases[] = {
        {strReader, strReader, true},
        {R"(\\?\HID#VID_10C4&PID_8468#7&1A2B3C4D&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030})",
         strReader, true},
        {R"(\\?\hid#vid_10c4&pid_8468#7&1a2b3c4d&0&0001#{4d1e55b2-f16f-11cf-88cb-001111000030})",
         strReader, false},
        {(folder / "file-link").string(), (folder / "file").string(), true},
        {(folder / "FILE").string(), (folder / "file").string(), true},
        {(folder / "other").string(), (folder / "file").string(), false},
        {(folder / "missing").string(), strReader, false},
        {"emulated:0", "emulated:0", true},
        {"emulated:1", "emulated:0", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.strGiven + " " + test.strNode);
        EXPECT_EQ(IsSameNode(test.strGiven, test.strNode), test.bSame);
    }
}
} // namespace
