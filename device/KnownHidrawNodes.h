#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "device/HidBackend.h"

// What was last learnt of a hidraw node through udev.
struct CHidrawNodeDescription {
    dev_t nodeNumber;
    // The node's device in sysfs (/sys/devices/...). It holds the kernel's name of the HID
    // device above, whose number the kernel never gives twice, so it names this one device.
    std::string strSysPath;
    // udev will add nothing more to it: no udev daemon runs, or it had processed the node.
    bool bFinal;
    HidDeviceInfo info;
};

// The descriptions of the hidraw nodes, kept from the last enumeration and the nodes looked up
// since, so that an opened node's port and serial number need no udev lookup of their own:
// each such lookup holds the one udev lock, and a lookup for every reader opened at once makes
// them wait for each other. Safe from any thread.
class CKnownHidrawNodes {
public:
    // The nodes of one whole enumeration, in place of all known before.
    void RememberAll(const std::vector<CHidrawNodeDescription>& descriptions);
    void Remember(const CHidrawNodeDescription& description);
    // The description of the node with this device number, if it is still of the device
    // whose node has this sysfs path now, and final; none otherwise, and then only a fresh
    // lookup tells what the node is.
    std::optional<HidDeviceInfo> Find(dev_t nodeNumber, const std::string& strSysPathNow) const;

private:
    mutable std::mutex m_mutex;
    std::map<dev_t, CHidrawNodeDescription> m_descriptions;
};
