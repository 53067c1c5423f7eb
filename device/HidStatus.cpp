/*
 * Maps a status code to a string literal, so the caller may keep the pointer and must not free it.
 */
#include "device/HidStatus.h"

const char* DescribeHidStatus(uint8_t status) {
    switch (status) {
    case HID_DEVICE_SUCCESS:
        return "success";
    case HID_DEVICE_NOT_FOUND:
        return "device not found";
    case HID_DEVICE_NOT_OPENED:
        return "device not open";
    case HID_DEVICE_ALREADY_OPENED:
        return "device already open";
    case HID_DEVICE_TRANSFER_TIMEOUT:
        return "no report within the timeout";
    case HID_DEVICE_TRANSFER_FAILED:
        return "transfer failed";
    case HID_DEVICE_INVALID_BUFFER_SIZE:
        return "buffer missing or too small";
    case HID_DEVICE_PERMISSION_DENIED:
        return "permission denied";
    case HID_DEVICE_GONE:
        return "device removed";
    // Also takes HID_DEVICE_UNKNOWN_ERROR and values without a constant, so the result is never
    // null.
    default:
        return "unknown error";
    }
}
