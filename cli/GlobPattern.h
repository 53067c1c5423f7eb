#pragma once

#include <string>

// Whether the text matches the shell pattern, as the shell matches a word: * any run of
// characters, ? one character, [...] one of a set (ranges, [:classes:], ! or ^ for none of
// them), \ takes the next character as it is. Characters are UTF-8's; / and a leading . are
// not special.
bool MatchesGlob(const std::string& strPattern, const std::string& strText);
