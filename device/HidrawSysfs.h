#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

// What sysfs itself tells of hidraw nodes, read without udev: a link each, no device made.

// The sysfs paths (/sys/devices/...) of the hidraw nodes that may belong to a USB device with
// these ids, in no order: every node but those whose HID device the kernel names with another
// bus or other ids. So the nodes of a desktop's keyboards and mice, and every node of a machine
// with many readers, cost udev nothing until one is described.
std::vector<std::string> ListHidrawSysPaths(uint16_t vid, uint16_t pid);

// The sysfs path of the character device with this number now (/sys/devices/...); empty when
// there is none.
std::string FindCharacterDeviceSysPath(dev_t nodeNumber);
