#pragma once

#include <cstdio>
#include <cstdlib>

// A property that must hold for every input: a violation is reported and aborts the run, so
// libFuzzer keeps the input as a crash.
inline void FuzzCheck(bool bHolds, const char* pszProperty) {
    if (bHolds)
        return;
    std::fprintf(stderr, "property violated: %s\n", pszProperty);
    std::abort();
}
