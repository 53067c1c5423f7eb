/*
 * Builds the paragraphs shown when opening the reader's node is denied. DescribePermissionDenied
 * writes the first one, and AppendAccessRemedy adds what the system's access rules call for.
 * MakeHintParagraph keeps both the filled English prose and its source text with arguments, so a
 * translation can be filled in later.
 */
#include "protocol/PermissionHint.h"

#include "protocol/AccessRemedy.h"

std::string FillHintArguments(std::string_view strText,
                              const std::vector<std::string>& astrArguments) {
    std::string strFilled;
    for (size_t i = 0; i < strText.size(); ++i) {
        // With two arguments, "%3" and "%0" stay as written, and "%12" is the first argument
        // followed by a 2.
        const bool bPlaceholder = strText[i] == '%' && i + 1 < strText.size() &&
                                  strText[i + 1] >= '1' && strText[i + 1] <= '9' &&
                                  static_cast<size_t>(strText[i + 1] - '1') < astrArguments.size();
        // The increment skips the digit. Inserted text is not scanned again, so "%1 %2" with "a%2"
        // and "b" gives "a%2 b".
        if (bPlaceholder)
            strFilled += astrArguments[static_cast<size_t>(strText[++i] - '1')];
        else
            strFilled += strText[i];
    }
    return strFilled;
}

CHintParagraph MakeHintParagraph(const char* pszSourceText, std::vector<std::string> astrWholeLines,
                                 std::vector<std::string> astrArguments) {
    // A braced list is evaluated left to right, so the arguments are read for filling before the
    // last element moves them away.
    return {FillHintArguments(pszSourceText, astrArguments), std::move(astrWholeLines),
            pszSourceText, std::move(astrArguments)};
}

std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNodeShown,
                                                     const CNodeAccessFacts& facts) {
    std::vector<CHintParagraph> hint;
    hint.push_back(MakeHintParagraph(
        QT_TRANSLATE_NOOP("PermissionHint", "Permission denied on the reader's device node"), {}));
    // Must come before the remedy is appended, while back() is still the first paragraph.
    if (!strNodeShown.empty())
        hint.back().astrWholeLines.push_back(strNodeShown);
    AppendAccessRemedy(facts, hint);
    return hint;
}

std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNode) {
    return DescribePermissionDenied(strNode, ReadNodeAccessFacts(strNode, UdevRuleDirs()));
}
