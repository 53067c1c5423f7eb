#include "ui/HexKeyFilter.h"

#include <Qt>

namespace {
bool IsBetween(int nValue, int nFirst, int nLast) {
    return nValue >= nFirst && nValue <= nLast;
}
} // namespace

HexFilterAction FilterHexKeyDown(int nKey, bool bKeypad, bool bCtrlHeld) {
    if (nKey == Qt::Key_Left || nKey == Qt::Key_Right)
        return HexFilterAction::Pass;
    if (nKey == Qt::Key_Control || bCtrlHeld)
        return HexFilterAction::Pass;
    // Only the main keyboard's digit row; the keypad's digits are keys of their own.
    if (IsBetween(nKey, Qt::Key_0, Qt::Key_9) && !bKeypad)
        return HexFilterAction::Pass;
    if (IsBetween(nKey, Qt::Key_A, Qt::Key_F) || nKey == Qt::Key_Delete)
        return HexFilterAction::Pass;
    return HexFilterAction::Swallow;
}

CHexFilterDecision FilterHexCharacter(char16_t ch, bool bCtrlHeld) {
    if (bCtrlHeld)
        return {HexFilterAction::Pass};
    if (IsBetween(ch, u'A', u'F'))
        return {HexFilterAction::Replace, static_cast<char16_t>(ch - u'A' + u'a')};
    if (IsBetween(ch, u'0', u'9') || IsBetween(ch, u'a', u'f') || ch == u'\b')
        return {HexFilterAction::Pass};
    return {HexFilterAction::Swallow};
}
