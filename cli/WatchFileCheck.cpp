#include "cli/WatchFileCheck.h"

#include "cli/CtlExitCodes.h"
#include "cli/KeyFile.h"

int CheckWatchFiles(const CCtlOptions& options, CCtlReport& report, std::ostream& err) {
    if (options.strKeyFile.empty())
        return CTL_EXIT_DONE;
    const CKeyFileRead judged = JudgeKeyFileSource(options.strKeyFile);
    if (!judged.strWarning.empty())
        err << "tk318ctl: warning: " << judged.strWarning << std::endl;
    if (!judged.strError.empty())
        return report.Refuse(CTL_EXIT_USAGE,
                             options.strKeyFileOrigin.empty()
                                 ? judged.strError
                                 : options.strKeyFileOrigin + ": " + judged.strError);
    return CTL_EXIT_DONE;
}
