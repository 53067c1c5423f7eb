#pragma once

#include <ctime>

// The calendar time in the machine's time zone, safe on any thread.
std::tm ToLocalTime(std::time_t seconds);
