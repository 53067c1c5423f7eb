#pragma once

#include <optional>

#include <QStringList>

// tk318-config's own options: --help and --version, answered before any display is opened, so
// that they work where there is none. Qt's options (-display, -platform, -style ...) are Qt's.
// Returns the exit status when the program ends here, having printed the help or the version;
// nothing when the window is to open.
std::optional<int> AnswerInformationOptions(int argc, char** argv);

// What is left once the QApplication has taken Qt's options: anything is a usage error, told
// in one line on stderr. Returns its exit status, 2, or nothing when no argument is left.
std::optional<int> RefuseLeftoverArguments(const QStringList& arguments);
