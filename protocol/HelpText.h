#pragma once

#include <cstddef>
#include <string>

// A program's --help with every line that runs past nWidth columns broken at its blanks, as man
// pages and terminals expect. An option's line goes on under its description (the text after the
// first run of two or more blanks past its name); any other line under its own indent. A word
// longer than the room stays whole.
std::string WrapHelpText(const std::string& strText, size_t nWidth);
