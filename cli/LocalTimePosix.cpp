#include "cli/LocalTime.h"

std::tm ToLocalTime(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}
