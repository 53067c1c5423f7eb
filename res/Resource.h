#pragma once

// Resource and control ids of the configuration dialog.
constexpr int IDD_TK318CONFIG_DIALOG = 102;
constexpr int IDR_MAINFRAME = 128; // the application icon

constexpr int IDC_STATIC = -1;
constexpr int IDC_READ_CARD_NUMBER = 1001;  // 读卡号
constexpr int IDC_READ_DATA = 1002;         // 读出数据
constexpr int IDC_DIRECTION_FORWARD = 1003; // 顺方向读卡号
constexpr int IDC_DIRECTION_REVERSE = 1004; // 反方向读卡号
constexpr int IDC_FORMAT_HEX = 1005;        // 十六进制
constexpr int IDC_FORMAT_DECIMAL = 1006;    // 十进制
constexpr int IDC_SET = 1007;               // 设置
constexpr int IDC_PROGRESS = 1008;
constexpr int IDC_ULTRALIGHT_START = 1009;
constexpr int IDC_ULTRALIGHT_STOP = 1010;
constexpr int IDC_MIFARE_START = 1011;
constexpr int IDC_MIFARE_STOP = 1012;
constexpr int IDC_KEY_A = 1013;
constexpr int IDC_KEY_B = 1014;
constexpr int IDC_KEY = 1015;
constexpr int IDC_CONNECT = 1016;  // 连接
constexpr int IDC_GET_BAUD = 1017; // 获得波特率
constexpr int IDC_SET_BAUD = 1018; // 设置波特率
constexpr int IDC_BAUD_RATE = 1019;
constexpr int IDC_EXIT = 1020; // 退出
constexpr int IDC_ULTRALIGHT_START_LABEL = 1022;
constexpr int IDC_ULTRALIGHT_STOP_LABEL = 1023;
constexpr int IDC_MIFARE_START_LABEL = 1024;
constexpr int IDC_MIFARE_STOP_LABEL = 1025;
