#include "protocol/PermissionHint.h"

#include "protocol/AccessRemedy.h"

std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNodeShown,
                                                     const CNodeAccessFacts& facts) {
    std::vector<CHintParagraph> hint;
    hint.push_back({"Permission denied on the reader's device node", {}});
    if (!strNodeShown.empty())
        hint.back().astrWholeLines.push_back(strNodeShown);
    AppendAccessRemedy(facts, hint);
    return hint;
}

std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNode) {
    return DescribePermissionDenied(strNode, ReadNodeAccessFacts(strNode, UdevRuleDirs()));
}
