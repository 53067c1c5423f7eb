#pragma once

#include <string>
#include <vector>

// What tk318ctl's process is set up with before it reads its arguments. The card key will be in
// its memory: no core dump of it, and no ptrace by other processes of the same user, where the
// system has them. A reader of stdout that has gone is an I/O error like any other, not a death
// by SIGPIPE. tk318ctl writes UTF-8, which a Windows console is told to show until tk318ctl
// ends. Returns the arguments as UTF-8, which Windows hands main in its code page.
std::vector<std::string> PrepareCtlProcess(int argc, char** argv);
