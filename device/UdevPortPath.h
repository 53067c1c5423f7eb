#pragma once

#include <string>

struct udev;

// What udev's daemon has recorded of a hidraw node.
struct CUdevNodeRecord {
    bool bInitialized; // its rules applied
    // udev's ID_PATH of the node, else of the USB interface its HID device hangs on. Empty when
    // udev has recorded none (a node not yet processed, a device on no USB port such as uhid's):
    // nothing is worked out in its place, so an unknown port never passes for a known one.
    std::string strPortPath;
};

// The record of the node whose device is at strNodeSysPath, its USB interface at
// strUsbInterfaceSysPath (empty for none), read from udev's database. The caller holds the udev
// lock.
CUdevNodeRecord ReadUdevNodeRecord(udev* pUdev, const std::string& strNodeSysPath,
                                   const std::string& strUsbInterfaceSysPath);
