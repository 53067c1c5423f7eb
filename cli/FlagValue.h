#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

// A flag's value, where one is given (--reverse=false on the command line, reverse = true in a
// settings file): true or false, written so. Anything else is none: CLI11 would take 1x, 1e5
// or yes as true and -1 or 0x1 as false, each of its versions in its own way.
std::optional<bool> ReadFlagValue(std::string_view value);

// Why the command line cannot be taken: a --NAME=VALUE that gives a flag of the tool or of one
// of its commands a value that is not true or false, named by the flag alone (the value may be
// the key). Empty when there is none.
std::string CheckFlagValues(const CLI::App& tool, int argc, const char* const* argv);
// Whether the flag (--json) is given, bare or as true, before any "--".
bool IsFlagGiven(int argc, const char* const* argv, std::string_view name);
