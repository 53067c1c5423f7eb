#pragma once

#include <chrono>
#include <cstdint>

#include "cli/ReaderOutcome.h"
#include "device/HIDDevice.h"
#include "protocol/ReaderSettings.h"

// The commands' work on one open reader, through the same protocol layer as the window.

// Sends the configuration command and waits up to the timeout for an input report 1.
CReaderOutcome SendReaderSettings(CHIDDevice& device, const ReaderSettings& settings,
                                  std::chrono::milliseconds timeout);
CReaderOutcome ReadReaderBaudRate(CHIDDevice& device);
CReaderOutcome WriteReaderBaudRate(CHIDDevice& device, uint32_t nBaudRate);
