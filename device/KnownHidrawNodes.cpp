/*
 * Keeps node descriptions by device number under one mutex; a later description of a number
 * replaces the earlier.
 */
#include "device/KnownHidrawNodes.h"

void CKnownHidrawNodes::RememberAll(const std::vector<CHidrawNodeDescription>& descriptions) {
    std::map<dev_t, CHidrawNodeDescription> known;
    for (const CHidrawNodeDescription& description : descriptions)
        known.insert_or_assign(description.nodeNumber, description);
    // The new map is built before locking and the old one freed after unlocking, so other threads
    // wait only for the swap.
    const std::lock_guard lock(m_mutex);
    m_descriptions.swap(known);
}

void CKnownHidrawNodes::Remember(const CHidrawNodeDescription& description) {
    const std::lock_guard lock(m_mutex);
    m_descriptions.insert_or_assign(description.nodeNumber, description);
}

std::optional<HidDeviceInfo> CKnownHidrawNodes::Find(dev_t nodeNumber,
                                                     const std::string& strSysPathNow) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_descriptions.find(nodeNumber);
    // A device number can be given out again, so the sysfs path must match too.
    if (found == m_descriptions.end() || !found->second.bFinal || strSysPathNow.empty() ||
        found->second.strSysPath != strSysPathNow)
        return std::nullopt;
    return found->second.info;
}
