#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

// Help lines are at most this wide, as terminals and manual pages expect.
constexpr size_t CTL_HELP_WIDTH = 80;

// The text broken at blanks into lines of at most nWidth characters, each after the first begun
// with nIndent blanks more; a word longer than a line keeps a line of its own.
std::string WrapHelpText(std::string_view text, size_t nWidth, size_t nIndent = 0);

// CLI11's layout of the help, with every description wrapped to CTL_HELP_WIDTH in its column.
class CCtlHelpFormatter : public CLI::Formatter {
public:
    std::string make_description(const CLI::App* pApp) const override;
    std::string make_subcommand(const CLI::App* pCommand) const override;
    std::string make_option_desc(const CLI::Option* pOption) const override;

private:
    std::string WrapInColumn(const std::string& text) const;
};
