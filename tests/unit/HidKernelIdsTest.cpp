#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include <linux/input.h>

#include "device/HidKernelIds.h"
#include "device/ReaderIds.h"

namespace {
struct KernelNameCase {
    std::string_view name;
    bool bReader; // a TK318 on the USB bus
};

// The kernel names a HID device by its bus and ids; a device on another bus, or with other
// ids, is no reader, and neither is a name of another form.
TEST(HidKernelIdsTest, TheKernelsNameOfADeviceTellsAReader) {
    const KernelNameCase cases[] = {
        {"0003:10C4:8468.0001", true},   {"0003:10c4:8468.1A2B", true},
        {"0003:10C4:8468.123456", true}, {"0005:10C4:8468.0002", false}, // Bluetooth
        {"0018:10C4:8468.0003", false},                                  // I2C
        {"0006:10C4:8468.0004", false},                                  // virtual
        {"0003:1234:5678.0005", false},  {"0003:10C4:8469.0006", false},
        {"0003:10C4:8468", false},       {"0003:10C4:8468.", false},
        {"0003:10C4:8468.00G1", false},  {"003:10C4:8468.0001", false},
        {"0003:10C4:+468.0001", false},  {"0003-10C4-8468.0001", false},
        {" 0003:10C4:8468.0001", false}, {"", false},
    };
    for (const KernelNameCase& test : cases) {
        const std::optional<CHidKernelIds> ids = ParseHidDeviceName(test.name);
        EXPECT_EQ(ids && IsUsbDeviceWithIds(*ids, TK318_VENDOR_ID, TK318_PRODUCT_ID), test.bReader)
            << test.name;
    }
}

TEST(HidKernelIdsTest, TheNameGivesTheBusAndIdsAsTheyAre) {
    const std::optional<CHidKernelIds> ids = ParseHidDeviceName("0005:046D:C52B.0010");
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->nBus, static_cast<uint32_t>(BUS_BLUETOOTH));
    EXPECT_EQ(ids->nVendor, 0x046D);
    EXPECT_EQ(ids->nProduct, 0xC52B);
}

// What HIDIOCGRAWINFO gives is judged the same way: the ids alone do not make a reader.
TEST(HidKernelIdsTest, OnlyTheUsbBusWithTheReadersIdsIsAReader) {
    const struct {
        CHidKernelIds ids;
        bool bReader;
    } cases[] = {
        {{BUS_USB, TK318_VENDOR_ID, TK318_PRODUCT_ID}, true},
        {{BUS_BLUETOOTH, TK318_VENDOR_ID, TK318_PRODUCT_ID}, false},
        {{BUS_VIRTUAL, TK318_VENDOR_ID, TK318_PRODUCT_ID}, false},
        {{BUS_USB | 0x10000, TK318_VENDOR_ID, TK318_PRODUCT_ID}, false},
        {{BUS_USB, TK318_PRODUCT_ID, TK318_VENDOR_ID}, false},
        {{BUS_USB, TK318_VENDOR_ID, 0}, false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsUsbDeviceWithIds(test.ids, TK318_VENDOR_ID, TK318_PRODUCT_ID), test.bReader)
            << test.ids.nBus << " " << test.ids.nVendor << ":" << test.ids.nProduct;
}
} // namespace
