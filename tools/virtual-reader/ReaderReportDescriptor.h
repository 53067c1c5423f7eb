#pragma once

#include <cstdint>

// What the virtual TK318 tells the host about itself, on every transport.
constexpr const char* READER_NAME = "TK318 virtual reader";
constexpr uint16_t READER_VERSION = 0x0100;

// The virtual TK318's HID report descriptor: one vendor-defined collection with the four
// reports the reader exchanges, each 60 data bytes after its report id (61 on the wire).
// Input 01 and output 02 carry commands and answers; input FE and output FD the baud rate.
constexpr uint8_t READER_REPORT_DESCRIPTOR[] = {
    0x06, 0x00, 0xFF, // Usage Page (Vendor Defined 0xFF00)
    0x09, 0x01,       // Usage (0x01)
    0xA1, 0x01,       // Collection (Application)
    0x15, 0x00,       //   Logical Minimum (0)
    0x26, 0xFF, 0x00, //   Logical Maximum (255)
    0x75, 0x08,       //   Report Size (8)
    0x95, 0x3C,       //   Report Count (60)
    0x85, 0x01,       //   Report ID (0x01)
    0x09, 0x01,       //   Usage (0x01)
    0x81, 0x02,       //   Input (Data, Variable, Absolute)
    0x85, 0x02,       //   Report ID (0x02)
    0x09, 0x02,       //   Usage (0x02)
    0x91, 0x02,       //   Output (Data, Variable, Absolute)
    0x85, 0xFE,       //   Report ID (0xFE)
    0x09, 0x03,       //   Usage (0x03)
    0x81, 0x02,       //   Input (Data, Variable, Absolute)
    0x85, 0xFD,       //   Report ID (0xFD)
    0x09, 0x04,       //   Usage (0x04)
    0x91, 0x02,       //   Output (Data, Variable, Absolute)
    0xC0,             // End Collection
};
