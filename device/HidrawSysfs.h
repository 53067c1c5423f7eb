#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "device/HidKernelIds.h"

// What sysfs itself tells of hidraw nodes, read without udev: a link each, no device made.

// The sysfs paths (/sys/devices/...) of the hidraw nodes that may belong to a USB device with
// these ids, in no order: every node but those whose HID device the kernel names with another
// bus or other ids. So the nodes of a desktop's keyboards and mice cost udev nothing. strSysfs
// is where sysfs is mounted.
std::vector<std::string> ListHidrawSysPaths(uint16_t vid, uint16_t pid,
                                            const std::string& strSysfs = "/sys");

// The sysfs path of the character device with this number now (/sys/devices/...); empty when
// there is none.
std::string FindCharacterDeviceSysPath(dev_t nodeNumber, const std::string& strSysfs = "/sys");

// What sysfs tells of one hidraw node and of the devices it hangs on.
struct CHidrawSysfsNode {
    dev_t nodeNumber;
    std::string strSysPath; // the node's device, /sys/devices/.../hidraw/hidrawN
    std::string strDevNode; // /dev/ and the kernel's name of the node
    CHidKernelIds ids;      // from the kernel's name of its HID device
    std::string strName;    // the HID device's HID_NAME and HID_UNIQ, as its uevent gives them
    std::string strUniq;
    // The USB interface the HID device hangs on, empty for none (a uhid device), and whether
    // a USB device is above it; then that device's strings, as its descriptors give them, and
    // its serial number where it has one.
    std::string strUsbInterfacePath;
    bool bOnUsbDevice;
    std::string strManufacturer;
    std::string strProduct;
    std::optional<std::string> strUsbSerial;
};

// The hidraw node whose device is at strSysPath, read from its own files and its parents', a
// few system calls in all (no udev device is made); none when it is no hidraw node below a HID
// device, or is gone.
std::optional<CHidrawSysfsNode> ReadHidrawSysfsNode(const std::string& strSysPath);
