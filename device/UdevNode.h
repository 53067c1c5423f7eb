#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "device/KnownHidrawNodes.h"

// hidraw nodes as udev knows them. A node is one of a device with the ids asked for when the
// kernel says so (CHidKernelIds), whatever the device calls itself.

// Whether a udev daemon runs (its control socket exists); where none does (containers, CI, an
// initramfs) only the kernel's own uevents come, and nobody changes a node's owner or mode.
bool IsUdevDaemonRunning();

// Every hidraw node of a USB device with these ids, sorted by path, described by udev in one
// context; the nodes are listed from sysfs. A node that goes while it is listed is left out,
// never a crash (hidapi 0.13's enumeration reads a vanished device's attributes as text, and
// dies).
std::vector<CHidrawNodeDescription> DescribeHidrawNodes(uint16_t vid, uint16_t pid);

// The node at strPath alone, named as hidapi's enumeration names it; none when the path is no
// hidraw node of a USB device with these ids.
std::optional<CHidrawNodeDescription> DescribeHidrawNode(const std::string& strPath, uint16_t vid,
                                                         uint16_t pid);

// The same for the node with this device number (an open descriptor's, say), named strPath.
// Unlike hidapi 0.13's device strings, which die on a device that has just gone, it tells none.
std::optional<CHidrawNodeDescription>
DescribeHidrawDevice(dev_t nodeNumber, const std::string& strPath, uint16_t vid, uint16_t pid);

// Whether udev has processed the node (its rules applied), or no udev daemon runs that would;
// true as well when udev does not know the node, so that the open tells what is wrong.
bool IsHidrawNodeSettled(const std::string& strPath);

// Whether a udev daemon runs and has events queued that it has not finished.
bool IsUdevBusy();
