#pragma once

#include <ostream>

#include "cli/CtlOptions.h"
#include "cli/CtlReport.h"

// watch --check-files, once the settings file has been judged as it was read: the key file as
// watch judges it, its key left unread, and nothing watched. A service runs it as root on the
// sources of the credentials that watch then reads, whose copies are the service user's alone.
int CheckWatchFiles(const CCtlOptions& options, CCtlReport& report, std::ostream& err);
