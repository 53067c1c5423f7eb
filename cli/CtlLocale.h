#pragma once

// Device strings reach the program as UTF-8 and are decoded by the character locale: takes
// the user's, and where that decodes no UTF-8 (none set, C or POSIX), C.UTF-8. Numbers keep
// the C locale's form. The environment is told the same, for Qt, which reads it again.
void UseUtf8CharacterLocale();
