#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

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
