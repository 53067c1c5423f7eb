#pragma once

// The key edit's two filters as decisions, apart from any widget. A key is a Qt::Key value;
// bKeypad tells a key of the numeric keypad (Qt::KeypadModifier) from its main-keyboard twin.
// Ctrl held is the event's own modifier state, never remembered from an earlier event.

enum class HexFilterAction { Pass, Swallow, Replace };

struct CHexFilterDecision {
    HexFilterAction nAction;
    char16_t chReplacement = 0; // the character delivered instead, for Replace only

    bool operator==(const CHexFilterDecision&) const = default;
};

// Decides whether the edit's own command for a key (caret movement, deletion, the clipboard
// keys) takes effect. Never replaces.
HexFilterAction FilterHexKeyDown(int nKey, bool bKeypad, bool bCtrlHeld);

// Decides what becomes of a typed character: Backspace is the character 0x08.
CHexFilterDecision FilterHexCharacter(char16_t ch, bool bCtrlHeld);
