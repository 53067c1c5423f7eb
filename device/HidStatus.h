#pragma once

#include <cstdint>

// Status of every device operation: 0 is success, the rest say what went wrong.
constexpr uint8_t HID_DEVICE_SUCCESS = 0x00;
constexpr uint8_t HID_DEVICE_NOT_FOUND = 0x01;
constexpr uint8_t HID_DEVICE_NOT_OPENED = 0x02;
constexpr uint8_t HID_DEVICE_ALREADY_OPENED = 0x03;
constexpr uint8_t HID_DEVICE_TRANSFER_TIMEOUT = 0x04;
constexpr uint8_t HID_DEVICE_TRANSFER_FAILED = 0x05;
constexpr uint8_t HID_DEVICE_INVALID_BUFFER_SIZE = 0x06;
constexpr uint8_t HID_DEVICE_PERMISSION_DENIED = 0x07;
constexpr uint8_t HID_DEVICE_GONE = 0x08;
constexpr uint8_t HID_DEVICE_UNKNOWN_ERROR = 0xFF;

// A short English text for a status, for messages and logs of callers.
const char* DescribeHidStatus(uint8_t status);
