#pragma once

#include <string>

#include <CLI/CLI.hpp>

// What a usage error says. CLI11's own messages show the words they could not place and the
// values they could not convert, and any of them may be the card key: these name options, the
// words that cannot be a key, and for a word that is no command the command closest to it.

// The error of a command line on which CLI11 found a command.
std::string DescribeParseError(const CLI::ParseError& error, const CLI::App& app);
// A command line without a command: what came instead, and what was meant where that is clear.
std::string DescribeMissingCommand(const CLI::App& app);
