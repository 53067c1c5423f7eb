#include "cli/NodeIdentity.h"

#include <filesystem>

#include <sys/stat.h>

bool IsSameNode(const std::string& strGiven, const std::string& strPath) {
    if (strGiven == strPath)
        return true;
    // Device nodes are one device when their device numbers are; other files when their
    // resolved paths are.
    struct stat given {};
    struct stat node {};
    if (stat(strGiven.c_str(), &given) != 0 || stat(strPath.c_str(), &node) != 0)
        return false;
    if (S_ISCHR(given.st_mode) || S_ISCHR(node.st_mode))
        return S_ISCHR(given.st_mode) && S_ISCHR(node.st_mode) && given.st_rdev == node.st_rdev;
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(strGiven, error);
    return !error && resolved == std::filesystem::canonical(strPath, error) && !error;
}
