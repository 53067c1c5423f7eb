#include "cli/CtlLocale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

#include <langinfo.h>

void UseUtf8CharacterLocale() {
    if (std::setlocale(LC_CTYPE, "") && std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Qt, which watch starts, takes the locale from the environment once more and warns on
    // stderr where that decodes no UTF-8: the environment is told the same choice.
    const char* pszAll = std::getenv("LC_ALL");
    setenv(pszAll && *pszAll ? "LC_ALL" : "LC_CTYPE", "C.UTF-8", 1);
}
