#include "cli/GlobPattern.h"

#include <fnmatch.h>

bool MatchesGlob(const std::string& strPattern, const std::string& strText) {
    return fnmatch(strPattern.c_str(), strText.c_str(), 0) == 0;
}
