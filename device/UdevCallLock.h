#pragma once

#include <mutex>

// libudev shares state between its contexts (the seed of its hash tables, written on first use
// without a lock). So every call of this process that reaches libudev holds this lock,
// whichever thread makes it, and so does hidapi's open (see the hidapi backend). Recursive: a
// lookup may make another inside it.
std::recursive_mutex& UdevCallMutex();
