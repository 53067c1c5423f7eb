#pragma once

#include <string>
#include <vector>

// One paragraph of a hint: prose, then lines that are shown whole, each on a line of its own
// (a node, a path, a command to copy).
struct CHintParagraph {
    std::string strText;
    std::vector<std::string> astrWholeLines;
};

// What a user whose access to the reader's node was denied is told, worded once for the window
// and tk318ctl: the node (left out when empty), the rule that grants access, and how to have
// it without the package.
std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNode);
