#pragma once

#include "res/DialogTemplate.h"
#include "res/Resource.h"

// IDD_TK318CONFIG_DIALOG, the configuration dialog.
inline constexpr CDialogControlTemplate g_aTK318ConfigControls[] = {
    // clang-format off
    // id                         kind                             caption           x    y    cx   cy   styles                   meaning                       label for   name
    {IDC_STATIC,                  DialogControlKind::GroupBox,     nullptr,          7,   42,  191, 198, 0,                        "Card-number options",        IDC_STATIC, "卡号选项"},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     nullptr,          213, 42,  194, 197, 0,                        "Data options",               IDC_STATIC, "数据选项"},
    {IDC_READ_CARD_NUMBER,        DialogControlKind::CheckBox,     "读卡号",         20,  47,  163, 16,  WS_TABSTOP,               "Read card number"},
    {IDC_READ_DATA,               DialogControlKind::CheckBox,     "读出数据",       222, 46,  163, 16,  WS_TABSTOP,               "Read out data"},
    {IDC_DIRECTION_FORWARD,       DialogControlKind::RadioButton,  "顺方向读卡号",   27,  78,  70,  14,  WS_GROUP,                 "Card number, forward"},
    {IDC_DIRECTION_REVERSE,       DialogControlKind::RadioButton,  "反方向读卡号",   106, 77,  75,  14,  0,                        "Card number, reverse"},
    {IDC_FORMAT_HEX,              DialogControlKind::RadioButton,  "十六进制",       27,  121, 48,  9,   WS_GROUP,                 "Hexadecimal"},
    {IDC_FORMAT_DECIMAL,          DialogControlKind::RadioButton,  "十进制",         105, 118, 64,  15,  0,                        "Decimal"},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     nullptr,          20,  106, 167, 37,  0,                        "Card-number digits",         IDC_STATIC, "卡号进制"},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     nullptr,          20,  63,  167, 40,  0,                        "Card-number byte order",     IDC_STATIC, "卡号方向"},
    {IDC_SET,                     DialogControlKind::PushButton,   "设置",           6,   245, 57,  18,  WS_TABSTOP,               "Set"},
    {IDC_PROGRESS,                DialogControlKind::ProgressBar,  nullptr,          69,  248, 338, 12,  WS_BORDER,                "Progress of a Set",          IDC_STATIC, "进度"},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     "Ultralight",     221, 62,  175, 53,  0,                        "Ultralight page range"},
    {IDC_ULTRALIGHT_START_LABEL,  DialogControlKind::StaticText,   "开始页(0-15)",   231, 78,  58,  13,  WS_GROUP,                 "Start page", IDC_ULTRALIGHT_START},
    {IDC_ULTRALIGHT_STOP_LABEL,   DialogControlKind::StaticText,   "停止页(0-15)",   231, 98,  57,  12,  WS_GROUP,                 "Stop page", IDC_ULTRALIGHT_STOP},
    {IDC_ULTRALIGHT_START,        DialogControlKind::DropDownList, nullptr,          300, 78,  85,  198, WS_VSCROLL | WS_TABSTOP,  "Ultralight start page, 0-15"},
    {IDC_ULTRALIGHT_STOP,         DialogControlKind::DropDownList, nullptr,          300, 98,  86,  178, WS_VSCROLL | WS_TABSTOP,  "Ultralight stop page, 0-15"},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     "Mifare 1k / 4k", 222, 126, 175, 105, 0,                        "Mifare block range and key"},
    {IDC_MIFARE_START_LABEL,      DialogControlKind::StaticText,   "开始块(0-255)",  231, 146, 68,  13,  WS_GROUP,                 "Start block", IDC_MIFARE_START},
    {IDC_MIFARE_STOP_LABEL,       DialogControlKind::StaticText,   "停止块(0-255)",  231, 166, 63,  14,  WS_GROUP,                 "Stop block", IDC_MIFARE_STOP},
    {IDC_MIFARE_START,            DialogControlKind::DropDownList, nullptr,          300, 144, 84,  139, WS_VSCROLL | WS_TABSTOP,  "Mifare start block, 0-255"},
    {IDC_MIFARE_STOP,             DialogControlKind::DropDownList, nullptr,          300, 165, 84,  118, WS_VSCROLL | WS_TABSTOP,  "Mifare stop block, 0-255"},
    {IDC_KEY_A,                   DialogControlKind::RadioButton,  "KeyA",           231, 186, 62,  14,  WS_GROUP,                 "Key A"},
    {IDC_KEY_B,                   DialogControlKind::RadioButton,  "KeyB",           306, 186, 62,  14,  0,                        "Key B"},
    {IDC_KEY,                     DialogControlKind::Edit,         nullptr,          232, 207, 153, 14,  WS_BORDER | WS_TABSTOP,   "Key, 12 hex digits",         IDC_STATIC, "密钥"},
    {IDC_CONNECT,                 DialogControlKind::PushButton,   "连接",           7,   17,  68,  15,  WS_TABSTOP,               "Connect"},
    {IDC_GET_BAUD,                DialogControlKind::PushButton,   "获得波特率",     27,  199, 0,   0,   WS_TABSTOP,               "Get baud rate"},
    {IDC_SET_BAUD,                DialogControlKind::PushButton,   "设置波特率",     27,  176, 0,   0,   WS_TABSTOP,               "Set baud rate"},
    {IDC_BAUD_RATE,               DialogControlKind::Edit,         nullptr,          27,  220, 0,   0,   WS_BORDER | WS_TABSTOP,   "Baud rate",                  IDC_STATIC, "波特率"},
    {IDC_EXIT,                    DialogControlKind::PushButton,   "退出",           77,  17,  70,  15,  WS_TABSTOP,               "Exit"},
    // clang-format on
};

inline constexpr CDialogTemplate g_dlgTK318Config = {
    IDD_TK318CONFIG_DIALOG, "TK318 Config-CN", 414, 270, g_aTK318ConfigControls,
};
