#include "ui/UnsignedDecimal.h"

#include <limits>

static bool IsBlank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

static bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

std::optional<uint32_t> ScanUnsignedDecimal(std::string_view strText) {
    size_t nPos = 0;
    while (nPos < strText.size() && IsBlank(strText[nPos]))
        ++nPos;
    if (nPos < strText.size() && strText[nPos] == '+')
        ++nPos;
    if (nPos == strText.size() || !IsDigit(strText[nPos]))
        return std::nullopt;

    uint64_t nValue = 0;
    for (; nPos < strText.size() && IsDigit(strText[nPos]); ++nPos) {
        nValue = nValue * 10 + static_cast<uint64_t>(strText[nPos] - '0');
        if (nValue > std::numeric_limits<uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<uint32_t>(nValue);
}
