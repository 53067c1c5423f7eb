#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

    // A device folder of this subsystem, with these files (uevent, attributes).
    std::filesystem::path AddDevice(const std::string& strPath, const std::string& strSubsystem,
                                    const std::vector<std::pair<std::string, std::string>>& files) {
        const std::filesystem::path device = m_root / "devices" / strPath;
        std::filesystem::create_directories(device);
        std::filesystem::create_directories(m_root / "bus" / strSubsystem);
        std::filesystem::create_directory_symlink(m_root / "bus" / strSubsystem,
                                                  device / "subsystem");
        for (const auto& [strName, strText] : files)
            std::ofstream(device / strName) << strText;
        return device;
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

// A node is read from its own files and its parents': its number and name from its uevent, the
// HID device's name and unique id from that one's uevent, where a line a name forges does not
// hide the kernel's own, and a USB device's strings from its attributes.
TEST_F(HidrawSysfsTest, ReadsANodeAndTheDevicesItHangsOn) {
    const std::string strUsb = "pci0000:00/usb1/1-3";
    AddDevice(strUsb, "usb",
              {{"uevent", "DEVTYPE=usb_device\n"},
               {"manufacturer", "TK318\n"},
               {"product", "RFID reader\n"},
               {"serial", "SN-7\n"}});
    const std::filesystem::path interface =
        AddDevice(strUsb + "/1-3:1.0", "usb", {{"uevent", "DEVTYPE=usb_interface\n"}});
    const std::string strUsbHid = strUsb + "/1-3:1.0/0003:10C4:8468.0001";
    AddDevice(strUsbHid, "hid", {{"uevent", "HID_NAME=TK318 reader\nHID_UNIQ=\n"}});
    const std::filesystem::path usbNode =
        AddDevice(strUsbHid + "/hidraw/hidraw0", "hidraw",
                  {{"uevent", "MAJOR=243\nMINOR=0\nDEVNAME=hidraw0\n"}});

    AddDevice("virtual/misc/uhid", "misc", {});
    const std::string strUhidHid = "virtual/misc/uhid/0003:10C4:8468.0002";
    AddDevice(strUhidHid, "hid", {{"uevent", "HID_NAME=x\nHID_UNIQ=forged\nHID_UNIQ=U-2\n"}});
    const std::filesystem::path uhidNode =
        AddDevice(strUhidHid + "/hidraw/hidraw1", "hidraw",
                  {{"uevent", "MAJOR=243\nMINOR=1\nDEVNAME=hidraw1\n"}});
    const std::filesystem::path notHidraw = AddDevice(
        strUhidHid + "/input/input9", "input", {{"uevent", "MAJOR=13\nMINOR=9\nDEVNAME=input9\n"}});

    const std::optional<CHidrawSysfsNode> usb = ReadHidrawSysfsNode(usbNode.string());
    ASSERT_TRUE(usb);
    EXPECT_EQ(usb->nodeNumber, makedev(243, 0));
    EXPECT_EQ(usb->strDevNode, "/dev/hidraw0");
    EXPECT_EQ(usb->ids.nBus, 3u);
    EXPECT_EQ(usb->ids.nVendor, TK318_VENDOR_ID);
    EXPECT_EQ(usb->strName, "TK318 reader");
    EXPECT_EQ(usb->strUsbInterfacePath, interface.string());
    EXPECT_TRUE(usb->bOnUsbDevice);
    EXPECT_EQ(usb->strManufacturer, "TK318");
    EXPECT_EQ(usb->strProduct, "RFID reader");
    EXPECT_EQ(usb->strUsbSerial, "SN-7");

    const std::optional<CHidrawSysfsNode> uhid = ReadHidrawSysfsNode(uhidNode.string());
    ASSERT_TRUE(uhid);
    EXPECT_EQ(uhid->nodeNumber, makedev(243, 1));
    EXPECT_EQ(uhid->strName, "x");
    EXPECT_EQ(uhid->strUniq, "U-2");
    EXPECT_EQ(uhid->strUsbInterfacePath, "");
    EXPECT_FALSE(uhid->bOnUsbDevice);
    EXPECT_EQ(uhid->strUsbSerial, std::nullopt);

    EXPECT_FALSE(ReadHidrawSysfsNode(notHidraw.string())) << "not a hidraw node";
    std::filesystem::remove(uhidNode / "uevent");
    EXPECT_FALSE(ReadHidrawSysfsNode(uhidNode.string())) << "gone while read";
}

TEST_F(HidrawSysfsTest, WithoutHidrawNodesListsNone) {
    std::filesystem::remove_all(m_root / "class/hidraw");
    EXPECT_TRUE(ListHidrawSysPaths(TK318_VENDOR_ID, TK318_PRODUCT_ID, m_root.string()).empty());
}
} // namespace
