#include "cli/FlagValue.h"

#include <algorithm>

namespace {
// Whether the option of this name (--reverse) takes no value of its own: a flag.
bool IsFlag(const CLI::App& tool, const std::string& strName) {
    const auto isFlagOf = [&strName](const CLI::App& app) {
        const CLI::Option* pOption = app.get_option_no_throw(strName);
        return pOption && pOption->get_expected_max() == 0;
    };
    const std::vector<const CLI::App*> commands = tool.get_subcommands({});
    return isFlagOf(tool) ||
           std::any_of(commands.begin(), commands.end(),
                       [&isFlagOf](const CLI::App* pCommand) { return isFlagOf(*pCommand); });
}
} // namespace

std::optional<bool> ReadFlagValue(std::string_view value) {
    if (value == "true")
        return true;
    if (value == "false")
        return false;
    return std::nullopt;
}

std::string CheckFlagValues(const CLI::App& tool, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // What follows is no option.
        if (argument == "--")
            break;
        const size_t equals = argument.find('=');
        if (argument.rfind("--", 0) != 0 || equals == std::string_view::npos)
            continue;
        const std::string strName(argument.substr(0, equals));
        if (IsFlag(tool, strName) && !ReadFlagValue(argument.substr(equals + 1)))
            return strName + ": a flag's value, where one is given, is true or false";
    }
    return {};
}

bool IsFlagGiven(int argc, const char* const* argv, std::string_view name) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--")
            break;
        if (argument.rfind(name, 0) == 0 &&
            (argument.size() == name.size() ||
             (argument[name.size()] == '=' &&
              ReadFlagValue(argument.substr(name.size() + 1)) == true)))
            return true;
    }
    return false;
}
