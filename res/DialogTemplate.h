#pragma once

#include <cstdint>
#include <span>

#include "res/Resource.h"

// What a dialog template holds for the builder: the window, and its controls in template order.
// Places and sizes are in dialog units.

enum class DialogControlKind {
    GroupBox,
    CheckBox,
    RadioButton,
    PushButton,
    ProgressBar,
    StaticText,
    DropDownList,
    Edit,
};

// Window styles a control may carry besides being a visible child.
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WS_GROUP = 0x00020000;
constexpr uint32_t WS_VSCROLL = 0x00200000;
constexpr uint32_t WS_BORDER = 0x00800000;

struct CDialogControlTemplate {
    int nId;
    DialogControlKind nKind;
    const char* pszCaption; // UTF-8; nullptr for none
    int x, y, cx, cy;       // a drop-down list's height is that of its dropped-down list
    uint32_t dwStyle;
    const char* pszMeaning;     // English: tooltips and assistive tools
    int nLabelFor = IDC_STATIC; // a static text: the control it names
    // A control with no caption and no label: its name for assistive tools, in the captions'
    // language.
    const char* pszName = nullptr;
};

struct CDialogTemplate {
    int nId;
    const char* pszCaption;
    int cx, cy; // the client area
    std::span<const CDialogControlTemplate> controls;
};
