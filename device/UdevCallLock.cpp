/*
 * Hands every caller the same mutex, built on the first call.
 */
#include "device/UdevCallLock.h"

std::recursive_mutex& UdevCallMutex() {
    static std::recursive_mutex s_mutex;
    return s_mutex;
}
