/*
 * Gathers the facts about a denied device node on systems with udev and words the remedy from
 * them. UdevRuleDirs lists the folders in order of preference, and ReadNodeAccessFacts searches
 * them for the rule and reads the node's owner, group and mode. AppendAccessRemedy then chooses
 * between how to install the rule and why an installed one did not help. Lookups that fail leave a
 * fact empty or give a number instead of a name, so a hint can still be made.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "protocol/AccessRemedy.h"
#include "protocol/PermissionHint.h"

namespace {
// The rule is looked for under this name alone, so a copy with another name counts as not
// installed.
const char* const RULE_NAME = "60-tk318.rules";

// An entry of the user or group database by the reentrant call, as the hint is made on reader
// threads: the name, or the number where the database has none.
template <typename Entry, typename Id, typename Lookup>
std::string NameOfEntry(Id nId, Lookup lookup, char* Entry::*pName) {
    // The call reports ERANGE when the entry does not fit. The buffer then doubles from 1024 bytes
    // up to 1 MiB, after which the number is used.
    std::vector<char> buffer(1024);
    for (;;) {
        Entry entry{};
        Entry* pFound = nullptr;
        const int error = lookup(nId, &entry, buffer.data(), buffer.size(), &pFound);
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // No error with a null pFound means there is no such entry. The name points into the
        // buffer, so it is copied out before the buffer is freed.
        return !error && pFound ? std::string(pFound->*pName) : std::to_string(nId);
    }
}

std::string NameOfUser(uid_t nUid) {
    return NameOfEntry<passwd>(nUid, getpwuid_r, &passwd::pw_name);
}

std::string NameOfGroup(gid_t nGid) {
    return NameOfEntry<group>(nGid, getgrgid_r, &group::gr_name);
}

// A file that udev reads as rules: not missing, not empty, not a link to /dev/null.
bool IsRuleFile(const std::filesystem::path& path) {
    std::error_code error;
    // Resolves every link, so a chain that ends at /dev/null is seen as such, and a missing target
    // sets error.
    const std::filesystem::path target = std::filesystem::canonical(path, error);
    // On failure file_size returns the largest value, which would pass the test for more than 0,
    // so error is checked once more after it.
    return !error && target != "/dev/null" && std::filesystem::is_regular_file(target, error) &&
           std::filesystem::file_size(target, error) > 0 && !error;
}
} // namespace

std::vector<std::string> UdevRuleDirs() {
    std::vector<std::string> astrDirs;
    // A variable that is set but empty gives no folders at all, not the usual ones.
    if (const char* pszDirs = std::getenv("TK318_UDEV_RULE_DIRS")) {
        for (std::string_view dirs = pszDirs; !dirs.empty();) {
            // When no colon is left, the minimum turns npos into the length, so the last folder
            // runs to the end.
            const size_t nColon = std::min(dirs.find(':'), dirs.size());
            if (nColon > 0)
                astrDirs.emplace_back(dirs.substr(0, nColon));
            // For "/a::/b" this drops "/a:", then the lone colon, whose empty piece was skipped,
            // then "/b". The minimum keeps it from removing more than is left.
            dirs.remove_prefix(std::min(nColon + 1, dirs.size()));
        }
        return astrDirs;
    }
    // Order matters, as the first folder that holds the rule's name decides. A folder that is
    // already listed keeps its earlier place.
    astrDirs = {"/etc/udev/rules.d", "/run/udev/rules.d"};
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
        // symlink_status does not follow the link, so a link to a missing target still counts as
        // found and hides the rule in later folders.
        if (!std::filesystem::exists(std::filesystem::symlink_status(rule, error)))
            continue;
        // The first one found is the one udev reads, even when it hides the rule.
        if (IsRuleFile(rule))
            facts.strRuleFile = rule.string();
        break;
    }
    struct stat node {};
    // If this fails, bNodeSeen stays false and the hint leaves out the paragraph on owner and
    // mode.
    if (!strNode.empty() && stat(strNode.c_str(), &node) == 0) {
        facts.bNodeSeen = true;
        facts.strOwner = NameOfUser(node.st_uid);
        facts.strGroup = NameOfGroup(node.st_gid);
        // Drops the file type and keeps the permission, set-id and sticky bits: octal 020660
        // becomes 0660.
        facts.nMode = node.st_mode & 07777;
    }
    // The effective user is the one whose rights count when a file is opened, so the hint names
    // that one.
    facts.strUser = NameOfUser(geteuid());
    return facts;
}

void AppendAccessRemedy(const CNodeAccessFacts& facts, std::vector<CHintParagraph>& hint) {
    // An empty strRuleFile also covers a rule hidden by an empty file or a link. The node's owner
    // and mode are left out here even when known, as installing the rule comes first.
    if (facts.strRuleFile.empty()) {
        hint.push_back(MakeHintParagraph(
            QT_TRANSLATE_NOOP(
                "PermissionHint",
                "The reader needs the udev rule that this program's package installs"),
            {TK318_UDEV_RULE_FILE}));
        hint.push_back(MakeHintParagraph(
            QT_TRANSLATE_NOOP("PermissionHint",
                              "Without the package, copy the rule from the sources and have udev "
                              "read it"),
            {"sudo cp res/60-tk318.rules /etc/udev/rules.d/", "sudo udevadm control --reload"}));
        hint.push_back(MakeHintParagraph(
            QT_TRANSLATE_NOOP("PermissionHint", "Then unplug the reader and plug it in again"),
            {}));
        return;
    }
    hint.push_back(MakeHintParagraph(
        QT_TRANSLATE_NOOP("PermissionHint", "The reader's udev rule is installed"),
        {facts.strRuleFile}));
    if (facts.bNodeSeen) {
        char szMode[8];
        // Four octal digits are enough because ReadNodeAccessFacts masks the mode to 07777; 0660
        // is shown with its leading zero.
        std::snprintf(szMode, sizeof szMode, "%04o", facts.nMode);
        // The arguments must stay in the order of %1 to %4, since the translated text is filled
        // from the same list.
        hint.push_back(MakeHintParagraph(
            QT_TRANSLATE_NOOP("PermissionHint", "The node belongs to user %1 and group %2 with "
                                                "mode %3, and user %4 may not open it"),
            {}, {facts.strOwner, facts.strGroup, szMode, facts.strUser}));
    }
    // This paragraph and the next do not depend on the node, so they are added even when it could
    // not be seen.
    hint.push_back(MakeHintParagraph(
        QT_TRANSLATE_NOOP("PermissionHint",
                          "The rule gives the node to the user of the active local session at "
                          "the seat; a login over the network or a service gets it only through "
                          "the node's group"),
        {}));
    hint.push_back(MakeHintParagraph(
        QT_TRANSLATE_NOOP("PermissionHint", "A reader plugged in before the rule was installed "
                                            "gets it when it is unplugged and plugged in again"),
        {}));
}
