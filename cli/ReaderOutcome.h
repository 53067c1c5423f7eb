#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/CtlExitCodes.h"

// What became of one command on one reader.
struct CReaderOutcome {
    CReaderOutcome() = default;
    CReaderOutcome(int nCode, std::string strText, std::vector<uint8_t> abBytes = {},
                   std::optional<uint32_t> nRate = std::nullopt)
        : nExitCode(nCode), strMessage(std::move(strText)), abAnswer(std::move(abBytes)),
          nBaudRate(nRate) {}

    int nExitCode = CTL_EXIT_DONE;
    std::string strMessage;
    std::vector<uint8_t> abAnswer;     // set: the reader's answer, when one came
    std::optional<uint32_t> nBaudRate; // baud: the rate read or set
    bool bAccessDenied = false;        // the node could not be opened for want of permission
};
