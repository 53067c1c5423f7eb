#include "cli/CtlProcess.h"

#include <cstdlib>

#include <windows.h>

#include <shellapi.h>

#include "device/WindowsText.h"

namespace {
// 0 where it was not changed (no console).
UINT g_nSavedOutputCodePage = 0;

void RestoreOutputCodePage() {
    if (g_nSavedOutputCodePage != 0)
        SetConsoleOutputCP(g_nSavedOutputCodePage);
}

// The last of the console's handlers, for every event that ends tk318ctl: the console gets its
// code page back, and a Ctrl+C or Ctrl+Break that no one takes ends tk318ctl as Windows' own
// end would, which would not give the code page back.
BOOL WINAPI OnEndingControl(DWORD nEvent) {
    RestoreOutputCodePage();
    if (nEvent == CTRL_C_EVENT || nEvent == CTRL_BREAK_EVENT)
        ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    return FALSE;
}
} // namespace

// Windows makes no core dump of a process that does not ask for one, and has no SIGPIPE.
std::vector<std::string> PrepareCtlProcess(int argc, char** argv) {
    // A pipe or a file gets the bytes as they are.
    if (const UINT nCodePage = GetConsoleOutputCP(); nCodePage != 0 && SetConsoleOutputCP(CP_UTF8))
        g_nSavedOutputCodePage = nCodePage;
    std::atexit(RestoreOutputCodePage);
    SetConsoleCtrlHandler(OnEndingControl, TRUE);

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
