#include "cli/CtlLocale.h"

// Windows hands device strings over as UTF-16, which the backend makes UTF-8 itself: no
// locale decodes them.
void UseUtf8CharacterLocale() {}
