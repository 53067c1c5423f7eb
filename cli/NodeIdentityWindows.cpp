#include "cli/NodeIdentity.h"

#include <filesystem>

#include "device/WindowsText.h"

bool IsSameNode(const std::string& strGiven, const std::string& strPath) {
    if (FoldPathCase(strGiven) == FoldPathCase(strPath))
        return true;
    std::error_code error;
    return std::filesystem::equivalent(WidenText(strGiven), WidenText(strPath), error) && !error;
}
