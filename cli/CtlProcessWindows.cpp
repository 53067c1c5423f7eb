#include "cli/CtlProcess.h"

#include <cstdlib>

#include <windows.h>

#include <shellapi.h>

#include "device/WindowsText.h"

namespace {
UINT g_nSavedOutputCodePage = 0;

void RestoreOutputCodePage() {
    SetConsoleOutputCP(g_nSavedOutputCodePage);
}
} // namespace

// Windows makes no core dump of a process that does not ask for one, and has no SIGPIPE.
std::vector<std::string> PrepareCtlProcess(int argc, char** argv) {
    // A pipe or a file gets the bytes as they are.
    g_nSavedOutputCodePage = GetConsoleOutputCP();
    if (g_nSavedOutputCodePage != 0 && SetConsoleOutputCP(CP_UTF8))
        std::atexit(RestoreOutputCodePage);

    int nWide = 0;
    LPWSTR* apszWide = CommandLineToArgvW(GetCommandLineW(), &nWide);
    if (!apszWide)
        return {argv, argv + argc};
    std::vector<std::string> astrArguments;
    for (int i = 0; i < nWide; ++i)
        astrArguments.push_back(NarrowText(apszWide[i]));
    LocalFree(apszWide);
    return astrArguments;
}
