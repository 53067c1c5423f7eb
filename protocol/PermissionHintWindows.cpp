#include "protocol/AccessRemedy.h"
#include "protocol/PermissionHint.h"

// No udev here, and a device's node has no owner or mode to tell of.
std::vector<std::string> UdevRuleDirs() {
    return {};
}

CNodeAccessFacts ReadNodeAccessFacts(const std::string& /*strNode*/,
                                     const std::vector<std::string>& /*astrRuleDirs*/) {
    return {};
}

// Windows refuses a second open of a device that a program holds for itself alone.
void AppendAccessRemedy(const CNodeAccessFacts& /*facts*/, std::vector<CHintParagraph>& hint) {
    hint.push_back(MakeHintParagraph(
        QT_TRANSLATE_NOOP("PermissionHint", "Another program may hold the reader for itself "
                                            "alone: close the programs that use it, then connect "
                                            "again"),
        {}));
    hint.push_back(MakeHintParagraph(
        QT_TRANSLATE_NOOP("PermissionHint", "If none does, unplug the reader and plug it in again"),
        {}));
}
