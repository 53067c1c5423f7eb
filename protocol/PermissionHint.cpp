#include "protocol/PermissionHint.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// Marks a text for Qt's lupdate without Qt: the window translates it where it shows it.
#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(scope, x) x
#endif

namespace {
const char* const RULE_NAME = "60-tk318.rules";

CHintParagraph MakeParagraph(const char* pszSourceText, std::vector<std::string> astrWholeLines,
                             std::vector<std::string> astrArguments = {}) {
    return {FillHintArguments(pszSourceText, astrArguments), std::move(astrWholeLines),
            pszSourceText, std::move(astrArguments)};
}

std::string NameOfUser(uid_t nUid) {
    const passwd* pEntry = getpwuid(nUid);
    return pEntry ? pEntry->pw_name : std::to_string(nUid);
}

std::string NameOfGroup(gid_t nGid) {
    const group* pEntry = getgrgid(nGid);
    return pEntry ? pEntry->gr_name : std::to_string(nGid);
}

// A file that udev reads as rules: not missing, not empty, not a link to /dev/null.
bool IsRuleFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    return !error && target != "/dev/null" && std::filesystem::is_regular_file(target, error) &&
           std::filesystem::file_size(target, error) > 0 && !error;
}
} // namespace

std::string FillHintArguments(std::string_view strText,
                              const std::vector<std::string>& astrArguments) {
    std::string strFilled;
    for (size_t i = 0; i < strText.size(); ++i) {
        const bool bPlaceholder = strText[i] == '%' && i + 1 < strText.size() &&
                                  strText[i + 1] >= '1' && strText[i + 1] <= '9' &&
                                  static_cast<size_t>(strText[i + 1] - '1') < astrArguments.size();
        if (bPlaceholder)
            strFilled += astrArguments[static_cast<size_t>(strText[++i] - '1')];
        else
            strFilled += strText[i];
    }
    return strFilled;
}

std::vector<std::string> UdevRuleDirs() {
    std::vector<std::string> astrDirs{"/etc/udev/rules.d", "/run/udev/rules.d"};
    // Where this build puts the rule, when it is none of udev's usual folders.
    for (const std::string& strDir :
         {std::filesystem::path(TK318_UDEV_RULE_FILE).parent_path().string(),
          std::string("/usr/local/lib/udev/rules.d"), std::string("/usr/lib/udev/rules.d"),
          std::string("/lib/udev/rules.d")})
        if (std::find(astrDirs.begin(), astrDirs.end(), strDir) == astrDirs.end())
            astrDirs.push_back(strDir);
    return astrDirs;
}

CNodeAccessFacts ReadNodeAccessFacts(const std::string& strNode,
                                     const std::vector<std::string>& astrRuleDirs) {
    CNodeAccessFacts facts;
    for (const std::string& strDir : astrRuleDirs) {
        const std::filesystem::path rule = std::filesystem::path(strDir) / RULE_NAME;
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(rule, error)))
            continue;
        // The first one found is the one udev reads, even when it hides the rule.
        if (IsRuleFile(rule))
            facts.strRuleFile = rule.string();
        break;
    }
    struct stat node {};
    if (!strNode.empty() && stat(strNode.c_str(), &node) == 0) {
        facts.bNodeSeen = true;
        facts.strOwner = NameOfUser(node.st_uid);
        facts.strGroup = NameOfGroup(node.st_gid);
        facts.nMode = node.st_mode & 07777;
    }
    facts.strUser = NameOfUser(geteuid());
    return facts;
}

std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNodeShown,
                                                     const CNodeAccessFacts& facts) {
    std::vector<CHintParagraph> hint;
    hint.push_back(MakeParagraph(
        QT_TRANSLATE_NOOP("PermissionHint", "Permission denied on the reader's device node"), {}));
    if (!strNodeShown.empty())
        hint.back().astrWholeLines.push_back(strNodeShown);
    if (facts.strRuleFile.empty()) {
        hint.push_back(MakeParagraph(
            QT_TRANSLATE_NOOP(
                "PermissionHint",
                "The reader needs the udev rule that this program's package installs"),
            {TK318_UDEV_RULE_FILE}));
        hint.push_back(MakeParagraph(
            QT_TRANSLATE_NOOP("PermissionHint",
                              "Without the package, copy the rule from the sources and have udev "
                              "read it"),
            {"sudo cp res/60-tk318.rules /etc/udev/rules.d/", "sudo udevadm control --reload"}));
        hint.push_back(MakeParagraph(
            QT_TRANSLATE_NOOP("PermissionHint", "Then unplug the reader and plug it in again"),
            {}));
        return hint;
    }
    hint.push_back(
        MakeParagraph(QT_TRANSLATE_NOOP("PermissionHint", "The reader's udev rule is installed"),
                      {facts.strRuleFile}));
    if (facts.bNodeSeen) {
        char szMode[8];
        std::snprintf(szMode, sizeof szMode, "%04o", facts.nMode);
        hint.push_back(MakeParagraph(
            QT_TRANSLATE_NOOP("PermissionHint", "The node belongs to user %1 and group %2 with "
                                                "mode %3, and user %4 may not open it"),
            {}, {facts.strOwner, facts.strGroup, szMode, facts.strUser}));
    }
    hint.push_back(MakeParagraph(
        QT_TRANSLATE_NOOP("PermissionHint",
                          "The rule gives the node to the user of the active local session at "
                          "the seat; a login over the network or a service gets it only through "
                          "the node's group"),
        {}));
    hint.push_back(MakeParagraph(
        QT_TRANSLATE_NOOP("PermissionHint", "A reader plugged in before the rule was installed "
                                            "gets it when it is unplugged and plugged in again"),
        {}));
    return hint;
}

std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNode) {
    return DescribePermissionDenied(strNode, ReadNodeAccessFacts(strNode, UdevRuleDirs()));
}
