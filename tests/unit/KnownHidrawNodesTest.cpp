#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <sys/sysmacros.h>

#include "device/KnownHidrawNodes.h"

namespace {
const dev_t FIRST_NODE = makedev(243, 0);
const dev_t SECOND_NODE = makedev(243, 1);
const std::string FIRST_DEVICE =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/0003:10C4:8468.0001/hidraw/hidraw0";
// The same node number, taken by the device plugged in after the first went.
const std::string NEXT_DEVICE =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-4/1-4:1.0/0003:10C4:8468.0002/hidraw/hidraw0";

CHidrawNodeDescription Describe(dev_t node, const std::string& strSysPath,
                                const std::string& strPort, bool bFinal = true) {
    return {node, strSysPath, bFinal, {"/dev/hidraw0", "", "TK318", "SERIAL", strPort}};
}

// An opened node takes the description made for the device its number leads to now: never the
// description of a device that had the number before, nor one that udev had not finished.
TEST(KnownHidrawNodesTest, AnOpenedNodeTakesOnlyTheDescriptionOfItsOwnDevice) {
    CKnownHidrawNodes known;
    known.RememberAll({Describe(FIRST_NODE, FIRST_DEVICE, "pci-0000:00:14.0-usb-0:3:1.0"),
                       Describe(SECOND_NODE, "/sys/devices/x/hidraw/hidraw1", "", false)});
    const std::optional<HidDeviceInfo> found = known.Find(FIRST_NODE, FIRST_DEVICE);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->strPortPath, "pci-0000:00:14.0-usb-0:3:1.0");
    EXPECT_EQ(found->strSerialNumber, "SERIAL");

    EXPECT_FALSE(known.Find(FIRST_NODE, NEXT_DEVICE)) << "another device has the number now";
    EXPECT_FALSE(known.Find(FIRST_NODE, "")) << "the device has gone";
    EXPECT_FALSE(known.Find(SECOND_NODE, "/sys/devices/x/hidraw/hidraw1")) << "udev not done";
    EXPECT_FALSE(known.Find(makedev(243, 2), FIRST_DEVICE)) << "never described";
}

// A later enumeration replaces what was known; a node looked up alone is added to it.
TEST(KnownHidrawNodesTest, TheLatestDescriptionsHold) {
    CKnownHidrawNodes known;
    known.RememberAll({Describe(FIRST_NODE, FIRST_DEVICE, "old-port"),
                       Describe(SECOND_NODE, "/sys/devices/y/hidraw/hidraw1", "")});
    known.RememberAll({Describe(FIRST_NODE, NEXT_DEVICE, "new-port")});
    EXPECT_FALSE(known.Find(FIRST_NODE, FIRST_DEVICE));
    EXPECT_EQ(known.Find(FIRST_NODE, NEXT_DEVICE).value_or(HidDeviceInfo{}).strPortPath,
              "new-port");
    EXPECT_FALSE(known.Find(SECOND_NODE, "/sys/devices/y/hidraw/hidraw1")) << "gone from the list";

    known.Remember(Describe(SECOND_NODE, "/sys/devices/z/hidraw/hidraw1", "alone"));
    EXPECT_EQ(known.Find(SECOND_NODE, "/sys/devices/z/hidraw/hidraw1")
                  .value_or(HidDeviceInfo{})
                  .strPortPath,
              "alone");
    EXPECT_TRUE(known.Find(FIRST_NODE, NEXT_DEVICE));
}
} // namespace
