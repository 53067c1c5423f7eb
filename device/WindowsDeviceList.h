#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/HidBackend.h"

// The paths of the HID interfaces present, as SetupAPI lists them, in one case.
std::vector<std::string> ListHidInterfacePaths();

// What enumeration tells of the HID interface at strPath, when it is a device with these ids
// on USB: its strings, as the device gives them, and its port, the first of the location paths
// of the nearest device above it that has any. None for another device, or one that has gone.
std::optional<HidDeviceInfo> DescribeHidInterface(const std::string& strPath, uint16_t vid,
                                                  uint16_t pid);
