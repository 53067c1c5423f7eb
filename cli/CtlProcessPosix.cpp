#include "cli/CtlProcess.h"

#include <csignal>

#include <sys/prctl.h>

std::vector<std::string> PrepareCtlProcess(int argc, char** argv) {
    ::prctl(PR_SET_DUMPABLE, 0);
    std::signal(SIGPIPE, SIG_IGN);
    return {argv, argv + argc};
}
