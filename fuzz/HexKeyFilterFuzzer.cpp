/*
 * Feeds made-up key events to the hex key filter and compares its verdicts with the same rules
 * restated here. The input is cut into records; CheckKeyDown judges each record's key code and
 * CheckCharacter its character, both under the same Ctrl bit. The two predicates at the top hold
 * the expected answers for the case without Ctrl, and FuzzCheck aborts on the first difference.
 */
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <Qt>

#include "fuzz/FuzzCheck.h"
#include "ui/HexKeyFilter.h"

namespace {
// Upper-case A to F are left out, because the filter has to replace them rather than pass them.
bool IsDeliverableKeyCharacter(char16_t ch) {
    return (ch >= u'0' && ch <= u'9') || (ch >= u'a' && ch <= u'f') || ch == u'\b';
}

// Digits count only off the keypad: Key_5 is expected to pass with bKeypad false and not with it
// true. Backspace is not in the list, although its character is deliverable.
bool IsEditKeyWithoutCtrl(int nKey, bool bKeypad) {
    return nKey == Qt::Key_Left || nKey == Qt::Key_Right || nKey == Qt::Key_Control ||
           nKey == Qt::Key_Delete || (nKey >= Qt::Key_A && nKey <= Qt::Key_F) ||
           (nKey >= Qt::Key_0 && nKey <= Qt::Key_9 && !bKeypad);
}

void CheckKeyDown(int nKey, bool bKeypad, bool bCtrlHeld) {
    const HexFilterAction nAction = FilterHexKeyDown(nKey, bKeypad, bCtrlHeld);
    FuzzCheck(nAction != HexFilterAction::Replace, "a key-down is never replaced");
    // Without Ctrl the comparison works both ways: a listed key that is stopped fails just as an
    // unlisted key that passes.
    if (bCtrlHeld)
        FuzzCheck(nAction == HexFilterAction::Pass, "with Ctrl held every key passes");
    else
        FuzzCheck((nAction == HexFilterAction::Pass) == IsEditKeyWithoutCtrl(nKey, bKeypad),
                  "without Ctrl only the caret, deletion and hex keys pass");
}

void CheckCharacter(char16_t ch, bool bCtrlHeld) {
    const CHexFilterDecision decision = FilterHexCharacter(ch, bCtrlHeld);
    // Stands before the Ctrl branch returns, so it covers characters typed with Ctrl as well.
    if (decision.nAction != HexFilterAction::Replace)
        FuzzCheck(decision.chReplacement == 0, "only a replacement names a character");
    if (bCtrlHeld) {
        FuzzCheck(decision.nAction == HexFilterAction::Pass,
                  "with Ctrl held every character passes");
        return;
    }
    switch (decision.nAction) {
    case HexFilterAction::Pass:
        FuzzCheck(IsDeliverableKeyCharacter(ch), "a passed character is a-f, 0-9 or Backspace");
        break;
    case HexFilterAction::Replace:
        // Upper and lower case lie 0x20 apart: 'B' is 0x42 and its replacement 0x62, 'b'.
        FuzzCheck(ch >= u'A' && ch <= u'F' && decision.chReplacement == ch + 0x20,
                  "A to F are replaced by a to f");
        // The replacement comes back through the same filter and must not loop.
        FuzzCheck(FilterHexCharacter(decision.chReplacement, false).nAction ==
                      HexFilterAction::Pass,
                  "a replacement passes the filter");
        break;
    case HexFilterAction::Swallow:
        FuzzCheck(!IsDeliverableKeyCharacter(ch) && !(ch >= u'A' && ch <= u'F'),
                  "no hex digit or Backspace is swallowed");
        break;
    }
}
} // namespace

// Records of a key code, a character and the modifier bits, as a burst of key events would
// bring them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // 4 + 2 + 1 = 7 bytes; a remainder shorter than that is ignored.
    constexpr size_t RECORD_SIZE = sizeof(int32_t) + sizeof(char16_t) + 1;
    for (; size >= RECORD_SIZE; data += RECORD_SIZE, size -= RECORD_SIZE) {
        int32_t nKey;
        char16_t ch;
        // Copied rather than cast, since a record may start at an address not aligned for an
        // int32_t.
        std::memcpy(&nKey, data, sizeof nKey);
        std::memcpy(&ch, data + sizeof nKey, sizeof ch);
        // Only bits 0 and 1 are used; the other six have no effect.
        const uint8_t flags = data[RECORD_SIZE - 1];
        const bool bKeypad = flags & 1;
        const bool bCtrlHeld = flags & 2;
        CheckKeyDown(nKey, bKeypad, bCtrlHeld);
        CheckCharacter(ch, bCtrlHeld);
    }
    return 0;
}
