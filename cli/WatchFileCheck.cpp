#include "cli/WatchFileCheck.h"

#include "cli/CtlExitCodes.h"
#include "cli/CtlLines.h"
#include "cli/KeyFile.h"
#include "cli/ReportText.h"

int CheckWatchFiles(const CCtlOptions& options, CCtlReport& report, std::ostream& err) {
    if (options.strKeyFile.empty())
        return CTL_EXIT_DONE;
    const CKeyFileRead judged = JudgeKeyFileSource(options.strKeyFile);
    if (!judged.strWarning.empty())
        err << FormatCtlWarning(EscapeControlCharactersKeepingBackslashes(judged.strWarning))
            << std::flush;
    if (!judged.strError.empty())
        return report.Refuse(CTL_EXIT_USAGE,
                             options.strKeyFileOrigin.empty()
                                 ? EscapeControlCharactersKeepingBackslashes(judged.strError)
                                 : options.strKeyFileOrigin + ": " +
                                       EscapeControlCharactersKeepingBackslashes(judged.strError));
    return CTL_EXIT_DONE;
}
