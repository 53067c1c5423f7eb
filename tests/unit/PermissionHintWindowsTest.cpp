#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/PermissionHint.h"

namespace {
// No udev, and no node owner or mode: the hint names the device and what can hold it.
TEST(PermissionHintTest, NamesTheDeviceAndWhatMayHoldIt) {
    const std::string strPath = "\\\\?\\hid#vid_10c4&pid_8468#7&1&0000#{4d1e55b2-f16f-11cf}";
    EXPECT_TRUE(UdevRuleDirs().empty());
    const std::vector<CHintParagraph> hint = DescribePermissionDenied(strPath);
    ASSERT_EQ(hint.size(), 3u);
    EXPECT_EQ(hint[0].strText, "Permission denied on the reader's device node");
    EXPECT_EQ(hint[0].astrWholeLines, std::vector<std::string>{strPath});
    EXPECT_EQ(hint[1].strText, "Another program may hold the reader for itself alone: close the "
                               "programs that use it, then connect again");
    EXPECT_EQ(hint[2].strText, "If none does, unplug the reader and plug it in again");
    for (const CHintParagraph& paragraph : hint) {
        EXPECT_EQ(paragraph.strText.find("udev"), std::string::npos) << paragraph.strText;
        EXPECT_EQ(paragraph.strText.find("belongs"), std::string::npos) << paragraph.strText;
    }
    // Nothing is shown of a device not named.
    EXPECT_TRUE(DescribePermissionDenied(std::string(), {}).front().astrWholeLines.empty());
}
} // namespace
