/*
 * Converts text between Windows' UTF-16 and UTF-8, giving empty text for empty or unconvertible
 * input, and lowers the case of paths so that they can be compared.
 */
#include "device/WindowsText.h"

#include <windows.h>

std::string NarrowText(const wchar_t* pszText) {
    if (!pszText || !*pszText)
        return {};
    // A length of -1 makes the count include the terminator: "ab" gives 3 and is cut to 2 below,
    // while 0 means failure.
    const int nBytes = WideCharToMultiByte(CP_UTF8, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
    if (nBytes <= 1)
        return {};
    std::string strText(static_cast<size_t>(nBytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, pszText, -1, strText.data(), nBytes, nullptr, nullptr);
    strText.resize(static_cast<size_t>(nBytes) - 1); // without the terminator
    return strText;
}

std::wstring WidenText(const std::string& strText) {
    if (strText.empty())
        return {};
    const int nChars = MultiByteToWideChar(CP_UTF8, 0, strText.data(),
                                           static_cast<int>(strText.size()), nullptr, 0);
    std::wstring strWide(static_cast<size_t>(std::max(nChars, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, strText.data(), static_cast<int>(strText.size()),
                        strWide.data(), nChars);
    return strWide;
}

std::string FoldPathCase(std::string strPath) {
    // Only ASCII letters change; the bytes of other UTF-8 characters lie outside A to Z.
    for (char& c : strPath)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return strPath;
}
