/*
 * Builds the hint in the order the user acts on it, from the problem to the last step.
 */
#include "protocol/PermissionHint.h"

std::vector<CHintParagraph> DescribePermissionDenied(const std::string& strNode) {
    std::vector<CHintParagraph> hint;
    hint.push_back({"Permission denied on the reader's device node", {}});
    if (!strNode.empty())
        hint.back().astrWholeLines.push_back(strNode);
    hint.push_back({"The reader needs the udev rule that this program's package installs",
                    {TK318_UDEV_RULE_FILE}});
    hint.push_back(
        {"Without the package, copy the rule from the sources and have udev read it",
         {"sudo cp res/60-tk318.rules /etc/udev/rules.d/", "sudo udevadm control --reload"}});
    // Reloading makes udev read the rules but leaves an existing node as it is; plugging in again
    // creates a node to which the new rule applies.
    hint.push_back({"Then unplug the reader and plug it in again", {}});
    return hint;
}
