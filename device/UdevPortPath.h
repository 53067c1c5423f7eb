#pragma once

#include <string>

#include <sys/types.h>

// The USB port of the hidraw node with this device number: udev's ID_PATH of the node, else of
// the USB interface above it, read from udev's database. Empty when udev has recorded none
// (no daemon, a node not yet processed, a device on no USB port such as uhid's): nothing is
// worked out in its place, so an unknown port never passes for a known one.
std::string FindPortPath(dev_t nodeNumber);
