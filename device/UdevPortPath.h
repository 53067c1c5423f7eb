#pragma once

#include <string>

struct udev_device;

// The USB port of a hidraw node's udev device: udev's ID_PATH of the node, else of the USB
// interface its HID device hangs on (null for none), read from udev's database. Empty when udev has
// recorded none (no daemon, a node not yet processed, a device on no USB port such as uhid's):
// nothing is worked out in its place, so an unknown port never passes for a known one. The caller
// holds the udev lock.
std::string FindPortPath(udev_device* pNode, udev_device* pUsbInterface);
