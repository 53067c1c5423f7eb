/*
 * Holds the vendor and product ids that identify a TK318.
 */
#pragma once

#include <cstdint>

constexpr uint16_t TK318_VENDOR_ID = 0x10C4;
constexpr uint16_t TK318_PRODUCT_ID = 0x8468;
