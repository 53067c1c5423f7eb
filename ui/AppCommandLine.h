#pragma once

#include <optional>

#include <QString>

// tk318-config's own options, read before any display is opened: --help and --version are
// answered there, so that they work where there is none. Qt's options (-display, -platform,
// -style ...) are Qt's.
struct CAppCommandLine {
    // Set when the program ends here, with this status: the help or the version was printed, or
    // an option of ours was given wrongly (said on stderr).
    std::optional<int> nExitCode;
    QString strLanguages;  // --lang: the languages to choose the window's from; empty if not given
    bool bEmulate = false; // --emulate: an emulated reader instead of the attached ones
};

CAppCommandLine ReadAppCommandLine(int argc, char** argv);
