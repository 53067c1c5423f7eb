#pragma once

#include <string>

// Whether the path given names the reader's node: the same text, a device node with the same
// device number (a symlink to it, say), or another name of the same file; where names do not
// tell case apart, as Windows' device paths, the same name in another case.
bool IsSameNode(const std::string& strGiven, const std::string& strPath);
