#pragma once

#include <string>

// Windows speaks UTF-16; the seam speaks UTF-8.
std::string NarrowText(const wchar_t* pszText);
std::wstring WidenText(const std::string& strText);

// A device interface's path in one case: SetupAPI and device notifications spell the same
// path in different cases.
std::string FoldPathCase(std::string strPath);
