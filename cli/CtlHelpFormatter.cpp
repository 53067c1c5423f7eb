#include "cli/CtlHelpFormatter.h"

#include <sstream>

std::string WrapHelpText(std::string_view text, size_t nWidth, size_t nIndent) {
    std::string wrapped;
    size_t nLength = 0; // of the line being filled
    for (size_t nStart; (nStart = text.find_first_not_of(' ')) != std::string_view::npos;) {
        text.remove_prefix(nStart);
        const std::string_view word = text.substr(0, text.find(' '));
        text.remove_prefix(word.size());
        if (nLength > 0 && nLength + 1 + word.size() > nWidth) {
            wrapped.append("\n").append(nIndent, ' ');
            nLength = 0;
        } else if (nLength > 0) {
            wrapped += ' ';
            ++nLength;
        }
        wrapped += word;
        nLength += word.size();
    }
    return wrapped;
}

std::string CCtlHelpFormatter::make_description(const CLI::App* pApp) const {
    const std::string& strDescription = pApp->get_description();
    return strDescription.empty() ? strDescription
                                  : WrapHelpText(strDescription, CTL_HELP_WIDTH) + '\n';
}

std::string CCtlHelpFormatter::make_subcommand(const CLI::App* pCommand) const {
    std::stringstream out;
    CLI::detail::format_help(out, pCommand->get_display_name(true),
                             WrapInColumn(pCommand->get_description()), column_width_);
    return out.str();
}

std::string CCtlHelpFormatter::make_option_desc(const CLI::Option* pOption) const {
    return WrapInColumn(CLI::Formatter::make_option_desc(pOption));
}

// CLI11 begins each line after a '\n' in a description at the column itself.
std::string CCtlHelpFormatter::WrapInColumn(const std::string& text) const {
    return WrapHelpText(text, CTL_HELP_WIDTH - column_width_);
}
