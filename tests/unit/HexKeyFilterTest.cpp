/*
 * Checks the two filters that keep a key field to lower-case hex digits. One judges key presses by
 * key code, keypad flag and Ctrl state, the other judges characters. Both answer with an action,
 * and the character filter can also name a replacement. Tables list the expected action for groups
 * of keys and characters, and each entry is tried on its own.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Qt>

#include "ui/HexKeyFilter.h"

namespace {
using enum HexFilterAction;

// Every key in a row is tried with the same flags and must give the same action.
struct KeyDownCase {
    const char* name;
    std::vector<int> keys;
    bool bKeypad;
    bool bCtrlHeld;
    HexFilterAction nExpected;
};

// The keypad flag decides for digits: 5 passes from the digit row and is swallowed from the
// keypad, unless Ctrl is held. Delete and the caret keys pass from both. Backspace is swallowed as
// a key but passes as the character \b in the table further down.
const KeyDownCase kKeyDownCases[] = {
    {"caret keys", {Qt::Key_Left, Qt::Key_Right}, false, false, Pass},
    {"keypad caret keys", {Qt::Key_Left, Qt::Key_Right}, true, false, Pass},
    {"the Ctrl key itself", {Qt::Key_Control}, false, false, Pass},
    {"digit row", {Qt::Key_0, Qt::Key_5, Qt::Key_9}, false, false, Pass},
    {"letters A to F", {Qt::Key_A, Qt::Key_C, Qt::Key_F}, false, false, Pass},
    {"Delete, main and keypad", {Qt::Key_Delete}, false, false, Pass},
    {"keypad Delete", {Qt::Key_Delete}, true, false, Pass},
    {"keypad digits", {Qt::Key_0, Qt::Key_5, Qt::Key_9}, true, false, Swallow},
    {"other letters", {Qt::Key_G, Qt::Key_Z, Qt::Key_V}, false, false, Swallow},
    {"keys that move or paste",
     {Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
      Qt::Key_Insert, Qt::Key_Paste, Qt::Key_Cut, Qt::Key_Copy},
     false,
     false,
     Swallow},
    {"keys whose work is a character's",
     {Qt::Key_Backspace, Qt::Key_Space, Qt::Key_Minus},
     false,
     false,
     Swallow},
    {"modifiers other than Ctrl",
     {Qt::Key_Shift, Qt::Key_Alt, Qt::Key_Meta},
     false,
     false,
     Swallow},
    {"anything with Ctrl held",
     {Qt::Key_Home, Qt::Key_End, Qt::Key_Insert, Qt::Key_V, Qt::Key_G, Qt::Key_Up,
      Qt::Key_Backspace},
     false,
     true,
     Pass},
    {"keypad digits with Ctrl held", {Qt::Key_5}, true, true, Pass},
};

TEST(FilterHexKeyDown, FollowsTheKeyTable) {
    for (const KeyDownCase& c : kKeyDownCases) {
        for (int nKey : c.keys) {
            SCOPED_TRACE(testing::Message() << c.name << ", key 0x" << std::hex << nKey);
            EXPECT_EQ(FilterHexKeyDown(nKey, c.bKeypad, c.bCtrlHeld), c.nExpected);
        }
    }
}

struct CharacterCase {
    const char* name;
    std::u16string characters;
    bool bCtrlHeld;
    HexFilterAction nExpected;
};

// With Ctrl held even A to F pass unchanged, and so do control characters such as 0x16, which are
// swallowed without it.
const CharacterCase kCharacterCases[] = {
    {"hex digits and Backspace", u"0123456789abcdef\b", false, Pass},
    {"other characters", u"gGz %'-.:\t\r\x1b\x16\x7f\u4E2D\u00E9", false, Swallow},
    {"anything with Ctrl held", u"gGABCDEF\x03\x16\x18\x1a\u4E2D", true, Pass},
};

TEST(FilterHexCharacter, FollowsTheCharacterTable) {
    for (const CharacterCase& c : kCharacterCases) {
        for (char16_t ch : c.characters) {
            // Cast to int so that the trace shows the code in hex.
            SCOPED_TRACE(testing::Message() << c.name << ", U+" << std::hex << int(ch));
            EXPECT_EQ(FilterHexCharacter(ch, c.bCtrlHeld), CHexFilterDecision{c.nExpected});
        }
    }
}

TEST(FilterHexCharacter, ReplacesUpperCaseAToFWithLowerCase) {
    const std::u16string upper = u"ABCDEF";
    const std::u16string lower = u"abcdef";
    // Upper and lower case are paired by position, so both the action and the character it carries
    // are checked.
    for (size_t i = 0; i < upper.size(); ++i)
        EXPECT_EQ(FilterHexCharacter(upper[i], false), (CHexFilterDecision{Replace, lower[i]}));
}
} // namespace
