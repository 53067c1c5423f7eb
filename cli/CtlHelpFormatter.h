#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include <CLI/CLI.hpp>

#include "protocol/HelpText.h"

// Help lines are at most this wide, as terminals and manual pages expect.
constexpr size_t CTL_HELP_WIDTH = 80;

// CLI11's layout of the help, each line that runs past CTL_HELP_WIDTH wrapped under its
// description: the tool's help and each command's, their footers included.
class CCtlHelpFormatter : public CLI::Formatter {
public:
    std::string make_help(const CLI::App* pApp, std::string strName,
                          CLI::AppFormatMode nMode) const override {
        return WrapHelpText(CLI::Formatter::make_help(pApp, std::move(strName), nMode),
                            CTL_HELP_WIDTH);
    }
};
