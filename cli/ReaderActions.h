#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "cli/ReaderOutcome.h"
#include "device/HIDDevice.h"
#include "protocol/ReaderSettings.h"

// The commands' work on one open reader, through the same protocol layer as the window.

// Sends the configuration command and waits up to the timeout for the reader's answer, a
// report of the acknowledgement's shape. Other id-1 reports are told to note as unrelated
// while the wait goes on. A signal number in nStopSignal ends the wait within one read.
CReaderOutcome SendReaderSettings(CHIDDevice& device, const ReaderSettings& settings,
                                  std::chrono::milliseconds timeout,
                                  const std::atomic<int>& nStopSignal,
                                  const std::function<void(const std::string&)>& note);
CReaderOutcome ReadReaderBaudRate(CHIDDevice& device);
CReaderOutcome WriteReaderBaudRate(CHIDDevice& device, uint32_t nBaudRate);
