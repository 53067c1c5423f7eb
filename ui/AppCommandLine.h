#pragma once

#include <optional>

// tk318-config's own options: --help and --version, answered before any display is opened, so
// that they work where there is none. Qt's options (-display, -platform, -style ...) are Qt's.
// Returns the exit status when the program ends here, having printed the help or the version;
// nothing when the window is to open.
std::optional<int> AnswerInformationOptions(int argc, char** argv);
