#pragma once

#include <ostream>
#include <string_view>

// Writes the text to out and flushes it. When it does not get there (a closed pipe, a full
// disk), says so in one line on err and returns false: the command then ends with exit 5.
bool WriteOutput(std::ostream& out, std::ostream& err, std::string_view text);
