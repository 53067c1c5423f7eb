#include "cli/LocalTime.h"

std::tm ToLocalTime(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}
