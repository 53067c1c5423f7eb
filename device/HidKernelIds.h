#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// A HID device's bus and ids as the kernel holds them: what HIDIOCGRAWINFO gives for a node,
// and what the kernel names the device by in sysfs. Neither is text the device controls, as
// its name and the uevent that carries it are.
struct CHidKernelIds {
    uint32_t nBus;
    uint16_t nVendor;
    uint16_t nProduct;
};

// The ids in the kernel's name of a HID device, "BBBB:VVVV:PPPP.NNNN" (hex); none when the
// name is not of that form.
std::optional<CHidKernelIds> ParseHidDeviceName(std::string_view name);

// Whether these are the ids asked for, on the USB bus: a TK318 is a USB device, and a device
// on another bus that gives its ids (a uhid or Bluetooth one) is not taken for it.
bool IsUsbDeviceWithIds(const CHidKernelIds& ids, uint16_t vid, uint16_t pid);
