#include <windows.h>

#include <memory>
#include <string>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "device/HIDDevice.h"
#include "device/HidBackend.h"
#include "device/HidStatus.h"
#include "device/ReaderIds.h"
#include "device/WindowsText.h"

namespace {
// This machine has no reader: the system's backend must say so calmly.
TEST(WindowsHidBackendTest, WithoutAReaderCountsNoneAndOpenFailsCleanly) {
    HidBackend& backend = HidBackend::System();
    if (backend.GetNumHidDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID) != 0)
        GTEST_SKIP() << "a TK318 is attached";
    EXPECT_TRUE(backend.EnumerateDevices(TK318_VENDOR_ID, TK318_PRODUCT_ID).empty());
    CHIDDevice device(backend);
    EXPECT_EQ(device.Open(0, TK318_VENDOR_ID, TK318_PRODUCT_ID, 0), HID_DEVICE_NOT_FOUND);
    EXPECT_EQ(device.GetInputReportBufferLength(), 0);
}

// A path is opened, or described, only while it is a HID device with the ids asked for: the
// null device opens, but has no HID attributes.
TEST(WindowsHidBackendTest, APathThatIsNoReaderIsNotFound) {
    HidBackend& backend = HidBackend::System();
    for (const char* pszPath :
         {"\\\\.\\NUL", "\\\\?\\hid#vid_10c4&pid_8468#not-there#{4d1e55b2-f16f-11cf}", ""}) {
        std::unique_ptr<HidConnection> connection;
        EXPECT_EQ(backend.OpenDevicePath(pszPath, TK318_VENDOR_ID, TK318_PRODUCT_ID, connection),
                  HID_DEVICE_NOT_FOUND)
            << pszPath;
        EXPECT_FALSE(connection);
        EXPECT_FALSE(backend.DescribeDevicePath(pszPath, TK318_VENDOR_ID, TK318_PRODUCT_ID))
            << pszPath;
    }
}

// After a refused open: whether an open for reading and writing would pass now. A file of the
// test's own stands in for the interface: while another handle holds it for itself alone it is
// refused, as is a path that is not there. (A read-only file is no case: wine, run as root, opens
// it for writing.)
TEST(WindowsHidBackendTest, MayOpenADeviceNodeOnlyWhileAnOpenForReadAndWritePasses) {
    HidBackend& backend = HidBackend::System();
    wchar_t szFolder[MAX_PATH];
    wchar_t szFile[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, szFolder), 0u);
    ASSERT_NE(GetTempFileNameW(szFolder, L"tk3", 0, szFile), 0u);
    const std::string strPath = NarrowText(szFile);
    EXPECT_TRUE(backend.MayOpenDeviceNode(strPath));

    const HANDLE hHeld = CreateFileW(szFile, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hHeld, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(backend.MayOpenDeviceNode(strPath));
    CloseHandle(hHeld);
    EXPECT_TRUE(backend.MayOpenDeviceNode(strPath));
    ASSERT_TRUE(DeleteFileW(szFile));
    EXPECT_FALSE(backend.MayOpenDeviceNode(strPath + ".not-there"));
}

TEST(WindowsHidBackendTest, WatchStartsAndEndsWithoutEvents) {
    HidBackend& backend = HidBackend::System();
    int changes = 0;
    backend.WatchDevices([&](bool) { ++changes; });
    QCoreApplication::processEvents();
    backend.WatchDevices({});
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0);
}
} // namespace
