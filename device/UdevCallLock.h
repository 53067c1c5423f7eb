#pragma once

#include <mutex>

// libudev shares state between its contexts (the seed of its hash tables, written on first use
// without a lock), and hidapi 0.13 calls it too, on opening a device and for its strings. So
// every call of this process that reaches libudev, ours or through hidapi, holds this lock,
// whichever thread makes it. Recursive: a lookup may make another inside it.
std::recursive_mutex& UdevCallMutex();
