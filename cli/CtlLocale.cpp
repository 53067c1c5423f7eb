#include "cli/CtlLocale.h"

#include <clocale>
#include <cstring>

#include <langinfo.h>

void UseUtf8CharacterLocale() {
    if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        std::setlocale(LC_CTYPE, "C.UTF-8");
}
