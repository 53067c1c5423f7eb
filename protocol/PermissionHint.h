#pragma once

#include <string>
#include <string_view>
#include <vector>

// One paragraph of a hint: prose, then lines that are shown whole, each on a line of its own
// (a node, a path, a command to copy). The prose is given twice: as it reads in English, and as
// its text for translation (marked for Qt's lupdate in the context "PermissionHint"), in which
// %1, %2 ... stand for the arguments, so that the window can show it in the user's language.
struct CHintParagraph {
    std::string strText;
    std::vector<std::string> astrWholeLines;
    const char* pszSourceText = "";
    std::vector<std::string> astrArguments;
};

// What is known of a node whose open was denied, and of the rule that grants access to it.
struct CNodeAccessFacts {
    std::string strRuleFile; // the reader's rule as udev reads it; empty when none is installed
    bool bNodeSeen = false;  // whether the node's owner, group and mode below are known
    std::string strOwner;    // names, or numbers where the system has none
    std::string strGroup;
    unsigned int nMode = 0; // permission bits
    std::string strUser;    // who was denied: the effective user's name, or number
};

// strText with each of %1 to %9 that has an argument replaced by it, in one pass: an argument
// that holds a % is left as it is.
std::string FillHintArguments(std::string_view strText,
                              const std::vector<std::string>& astrArguments);

// udev's rules folders, the first one udev prefers: a file there hides one of the same name
// further on. TK318_UDEV_RULE_DIRS, folders apart by colons, names others instead (the tests
// give their own, so that the machine's rules do not reach them). None where there is no udev.
std::vector<std::string> UdevRuleDirs();

// The facts as they are now: strNode's owner and mode (when it is given and can be seen), and
// the reader's rule as the first of astrRuleDirs that has it holds it; a rule hidden by an
// empty file or a link to /dev/null is no rule.
CNodeAccessFacts ReadNodeAccessFacts(const std::string& strNode,
                                     const std::vector<std::string>& astrRuleDirs);

// What a user whose access to the reader's node was denied is told, worded once for the window
// and tk318ctl: strNodeShown (left out when empty), and then what is true: the rule to install
// when it is missing; when it is there, who the node belongs to and who udev gives it to.
std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNodeShown,
                                                     const CNodeAccessFacts& facts);
// The same with the facts of this system for strNode.
std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNode);
