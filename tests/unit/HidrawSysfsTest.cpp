#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/sysmacros.h>
#include <unistd.h>

#include "device/HidrawSysfs.h"
#include "device/ReaderIds.h"
#include "tests/TempFolder.h"

namespace {
// A sysfs of its own, laid out as the kernel lays out hidraw nodes: a link in class/hidraw and
// in dev/char for each, to the node's device below its HID device.
class HidrawSysfsTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(m_root / "class/hidraw");
        std::filesystem::create_directories(m_root / "dev/char");
    }

    // The node's device at devices/PARENT/hidraw/NAME, linked as the kernel links it.
    std::string AddNode(const std::string& strParent, const std::string& strName, int minor) {
        const std::filesystem::path device = m_root / "devices" / strParent / "hidraw" / strName;
        std::filesystem::create_directories(device);
        const std::string strTarget = "devices/" + strParent + "/hidraw/" + strName;
        std::filesystem::create_directory_symlink("../../" + strTarget,
                                                  m_root / "class/hidraw" / strName);
        std::filesystem::create_directory_symlink(
            "../../" + strTarget, m_root / "dev/char" / ("243:" + std::to_string(minor)));
        return device.string();
    }

    const CTempFolder m_folder{"tk318-sysfs-"};
    const std::filesystem::path m_root = m_folder.Path();
};

// Nodes whose HID device the kernel names with another bus or ids are left out at once; a
// node below a folder named otherwise is left for udev's description to judge.
TEST_F(HidrawSysfsTest, ListsTheNodesThatMayBeAReadersAndTheirDevices) {
    const std::string strUsbReader =
        AddNode("pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/0003:10C4:8468.0001", "hidraw0", 0);
    const std::string strUhidReader =
        AddNode("virtual/misc/uhid/0003:10C4:8468.0002", "hidraw1", 1);
    AddNode("virtual/misc/uhid/0005:10C4:8468.0003", "hidraw2", 2); // Bluetooth
    AddNode("pci0000:00/usb1/1-4/1-4:1.0/0003:046D:C52B.0004", "hidraw3", 3);
    const std::string strUnknown = AddNode("platform/odd-device", "hidraw4", 4);

    std::vector<std::string> listed =
        ListHidrawSysPaths(TK318_VENDOR_ID, TK318_PRODUCT_ID, m_root.string());
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected{strUsbReader, strUhidReader, strUnknown};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    EXPECT_EQ(FindCharacterDeviceSysPath(makedev(243, 1), m_root.string()), strUhidReader);
    EXPECT_EQ(FindCharacterDeviceSysPath(makedev(243, 9), m_root.string()), "");
}

TEST_F(HidrawSysfsTest, WithoutHidrawNodesListsNone) {
    std::filesystem::remove_all(m_root / "class/hidraw");
    EXPECT_TRUE(ListHidrawSysPaths(TK318_VENDOR_ID, TK318_PRODUCT_ID, m_root.string()).empty());
}
} // namespace
