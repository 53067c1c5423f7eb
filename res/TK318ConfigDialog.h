#pragma once

#include <QtGlobal>

#include "res/DialogTemplate.h"
#include "res/Resource.h"

// IDD_TK318CONFIG_DIALOG, the configuration dialog. Its texts are marked for lupdate in the
// dialog's context; the builder translates them. The caption is the program's name and stays.
inline constexpr CDialogControlTemplate g_aTK318ConfigControls[] = {
    // clang-format off
    // id                         kind                             caption           x    y    cx   cy   styles                   meaning                       label for   name
    {IDC_STATIC,                  DialogControlKind::GroupBox,     nullptr,          7,   42,  191, 198, 0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Card-number options"),        IDC_STATIC, QT_TRANSLATE_NOOP("CVorentaDlg", "卡号选项")},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     nullptr,          213, 42,  194, 197, 0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Data options"),               IDC_STATIC, QT_TRANSLATE_NOOP("CVorentaDlg", "数据选项")},
    {IDC_READ_CARD_NUMBER,        DialogControlKind::CheckBox,     QT_TRANSLATE_NOOP("CVorentaDlg", "读卡号"),         20,  47,  163, 16,  WS_TABSTOP,               QT_TRANSLATE_NOOP("CVorentaDlg", "Read card number")},
    {IDC_READ_DATA,               DialogControlKind::CheckBox,     QT_TRANSLATE_NOOP("CVorentaDlg", "读出数据"),       222, 46,  163, 16,  WS_TABSTOP,               QT_TRANSLATE_NOOP("CVorentaDlg", "Read out data")},
    {IDC_DIRECTION_FORWARD,       DialogControlKind::RadioButton,  QT_TRANSLATE_NOOP("CVorentaDlg", "顺方向读卡号"),   27,  78,  70,  14,  WS_GROUP,                 QT_TRANSLATE_NOOP("CVorentaDlg", "Card number, forward")},
    {IDC_DIRECTION_REVERSE,       DialogControlKind::RadioButton,  QT_TRANSLATE_NOOP("CVorentaDlg", "反方向读卡号"),   106, 77,  75,  14,  0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Card number, reverse")},
    {IDC_FORMAT_HEX,              DialogControlKind::RadioButton,  QT_TRANSLATE_NOOP("CVorentaDlg", "十六进制"),       27,  121, 48,  9,   WS_GROUP,                 QT_TRANSLATE_NOOP("CVorentaDlg", "Hexadecimal")},
    {IDC_FORMAT_DECIMAL,          DialogControlKind::RadioButton,  QT_TRANSLATE_NOOP("CVorentaDlg", "十进制"),         105, 118, 64,  15,  0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Decimal")},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     nullptr,          20,  106, 167, 37,  0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Card-number digits"),         IDC_STATIC, QT_TRANSLATE_NOOP("CVorentaDlg", "卡号进制")},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     nullptr,          20,  63,  167, 40,  0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Card-number byte order"),     IDC_STATIC, QT_TRANSLATE_NOOP("CVorentaDlg", "卡号方向")},
    {IDC_SET,                     DialogControlKind::PushButton,   QT_TRANSLATE_NOOP("CVorentaDlg", "设置"),           6,   245, 57,  18,  WS_TABSTOP,               QT_TRANSLATE_NOOP("CVorentaDlg", "Set")},
    {IDC_PROGRESS,                DialogControlKind::ProgressBar,  nullptr,          69,  248, 338, 12,  WS_BORDER,                QT_TRANSLATE_NOOP("CVorentaDlg", "Progress of a Set"),          IDC_STATIC, QT_TRANSLATE_NOOP("CVorentaDlg", "进度")},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     QT_TRANSLATE_NOOP("CVorentaDlg", "Ultralight"),     221, 62,  175, 53,  0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Ultralight page range")},
    {IDC_ULTRALIGHT_START_LABEL,  DialogControlKind::StaticText,   QT_TRANSLATE_NOOP("CVorentaDlg", "开始页(0-15)"),   231, 78,  58,  13,  WS_GROUP,                 QT_TRANSLATE_NOOP("CVorentaDlg", "Start page"), IDC_ULTRALIGHT_START},
    {IDC_ULTRALIGHT_STOP_LABEL,   DialogControlKind::StaticText,   QT_TRANSLATE_NOOP("CVorentaDlg", "停止页(0-15)"),   231, 98,  57,  12,  WS_GROUP,                 QT_TRANSLATE_NOOP("CVorentaDlg", "Stop page"), IDC_ULTRALIGHT_STOP},
    {IDC_ULTRALIGHT_START,        DialogControlKind::DropDownList, nullptr,          300, 78,  85,  198, WS_VSCROLL | WS_TABSTOP,  QT_TRANSLATE_NOOP("CVorentaDlg", "Ultralight start page, 0-15")},
    {IDC_ULTRALIGHT_STOP,         DialogControlKind::DropDownList, nullptr,          300, 98,  86,  178, WS_VSCROLL | WS_TABSTOP,  QT_TRANSLATE_NOOP("CVorentaDlg", "Ultralight stop page, 0-15")},
    {IDC_STATIC,                  DialogControlKind::GroupBox,     QT_TRANSLATE_NOOP("CVorentaDlg", "Mifare 1k / 4k"), 222, 126, 175, 105, 0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Mifare block range and key")},
    {IDC_MIFARE_START_LABEL,      DialogControlKind::StaticText,   QT_TRANSLATE_NOOP("CVorentaDlg", "开始块(0-255)"),  231, 146, 68,  13,  WS_GROUP,                 QT_TRANSLATE_NOOP("CVorentaDlg", "Start block"), IDC_MIFARE_START},
    {IDC_MIFARE_STOP_LABEL,       DialogControlKind::StaticText,   QT_TRANSLATE_NOOP("CVorentaDlg", "停止块(0-255)"),  231, 166, 63,  14,  WS_GROUP,                 QT_TRANSLATE_NOOP("CVorentaDlg", "Stop block"), IDC_MIFARE_STOP},
    {IDC_MIFARE_START,            DialogControlKind::DropDownList, nullptr,          300, 144, 84,  139, WS_VSCROLL | WS_TABSTOP,  QT_TRANSLATE_NOOP("CVorentaDlg", "Mifare start block, 0-255")},
    {IDC_MIFARE_STOP,             DialogControlKind::DropDownList, nullptr,          300, 165, 84,  118, WS_VSCROLL | WS_TABSTOP,  QT_TRANSLATE_NOOP("CVorentaDlg", "Mifare stop block, 0-255")},
    {IDC_KEY_A,                   DialogControlKind::RadioButton,  QT_TRANSLATE_NOOP("CVorentaDlg", "KeyA"),           231, 186, 62,  14,  WS_GROUP,                 QT_TRANSLATE_NOOP("CVorentaDlg", "Key A")},
    {IDC_KEY_B,                   DialogControlKind::RadioButton,  QT_TRANSLATE_NOOP("CVorentaDlg", "KeyB"),           306, 186, 62,  14,  0,                        QT_TRANSLATE_NOOP("CVorentaDlg", "Key B")},
    {IDC_KEY,                     DialogControlKind::Edit,         nullptr,          232, 207, 153, 14,  WS_BORDER | WS_TABSTOP,   QT_TRANSLATE_NOOP("CVorentaDlg", "Key, 12 hex digits"),         IDC_STATIC, QT_TRANSLATE_NOOP("CVorentaDlg", "密钥")},
    {IDC_CONNECT,                 DialogControlKind::PushButton,   QT_TRANSLATE_NOOP("CVorentaDlg", "连接"),           7,   17,  68,  15,  WS_TABSTOP,               QT_TRANSLATE_NOOP("CVorentaDlg", "Connect")},
    {IDC_GET_BAUD,                DialogControlKind::PushButton,   QT_TRANSLATE_NOOP("CVorentaDlg", "获得波特率"),     27,  199, 0,   0,   WS_TABSTOP,               QT_TRANSLATE_NOOP("CVorentaDlg", "Get baud rate")},
    {IDC_SET_BAUD,                DialogControlKind::PushButton,   QT_TRANSLATE_NOOP("CVorentaDlg", "设置波特率"),     27,  176, 0,   0,   WS_TABSTOP,               QT_TRANSLATE_NOOP("CVorentaDlg", "Set baud rate")},
    {IDC_BAUD_RATE,               DialogControlKind::Edit,         nullptr,          27,  220, 0,   0,   WS_BORDER | WS_TABSTOP,   QT_TRANSLATE_NOOP("CVorentaDlg", "Baud rate"),                  IDC_STATIC, QT_TRANSLATE_NOOP("CVorentaDlg", "波特率")},
    {IDC_EXIT,                    DialogControlKind::PushButton,   QT_TRANSLATE_NOOP("CVorentaDlg", "退出"),           77,  17,  70,  15,  WS_TABSTOP,               QT_TRANSLATE_NOOP("CVorentaDlg", "Exit")},
    // clang-format on
};

inline constexpr CDialogTemplate g_dlgTK318Config = {
    IDD_TK318CONFIG_DIALOG, "TK318 Config-CN", 414, 270, g_aTK318ConfigControls,
};
