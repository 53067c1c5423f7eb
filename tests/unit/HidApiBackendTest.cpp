#include <gtest/gtest.h>

#include <QCoreApplication>

#include "device/HIDDevice.h"
#include "device/HidBackend.h"
#include "device/HidStatus.h"
#include "device/ReaderIds.h"

namespace {
// This machine has no reader (CI has no USB at all): the real backend must say so calmly.
TEST(HidApiBackendTest, WithoutAReaderCountsNoneAndOpenFailsCleanly) {
    HidBackend& backend = HidBackend::System();
    if (backend.GetNumHidDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID) != 0)
        GTEST_SKIP() << "a TK318 is attached";
    EXPECT_TRUE(backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID).empty());

    CHIDDevice device(backend);
    EXPECT_EQ(device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0), HID_DEVICE_NOT_FOUND);
    EXPECT_EQ(device.GetInputReportBufferLength(), 0);
    uint8_t buffer[61] = {};
    uint32_t count = 0;
    EXPECT_EQ(device.GetInputReport_Interrupt(buffer, sizeof buffer, 1, &count),
              HID_DEVICE_NOT_OPENED);
    EXPECT_EQ(device.Close(), HID_DEVICE_SUCCESS);
}

// A path is opened only while it is a node of a device with the ids asked for.
TEST(HidApiBackendTest, APathThatIsNoReaderIsNotFound) {
    CHIDDevice device(HidBackend::System());
    for (const char* pszPath : {"/dev/null", "/dev/hidraw-that-is-not-there", ""})
        EXPECT_EQ(device.OpenPath(pszPath, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0),
                  HID_DEVICE_NOT_FOUND)
            << pszPath;
    EXPECT_FALSE(device.IsOpened());
}

// A node is described only when it is a hidraw node of a device with these ids; a path that
// is none is settled, so that its open says what it is.
TEST(HidApiBackendTest, APathThatIsNoReaderIsNotDescribed) {
    HidBackend& backend = HidBackend::System();
    for (const char* pszPath : {"/dev/null", "/dev/hidraw-that-is-not-there", "/tmp", ""}) {
        EXPECT_FALSE(backend.DescribeDevicePath(pszPath, TK318_VENDOR_ID, TK318_PRODUCT_ID))
            << pszPath;
        EXPECT_TRUE(backend.IsDeviceNodeSettled(pszPath)) << pszPath;
    }
}

TEST(HidApiBackendTest, WatchStartsAndEndsWithoutEvents) {
    HidBackend& backend = HidBackend::System();
    int changes = 0;
    backend.WatchDevices([&](bool) { ++changes; });
    QCoreApplication::processEvents();
    backend.WatchDevices({});
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
}
} // namespace
