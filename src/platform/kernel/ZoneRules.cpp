#include "platform/kernel/ZoneRules.h"

#include <time.h>

namespace win {

std::mutex ZoneRules::mutex_;

ZoneRules::Hold::Hold() : lock_(mutex_) {
    ::tzset(); // localtime_r does not look at TZ again by itself
}

bool ZoneRules::localBreakdown(std::time_t instant, std::tm& local) {
    return ::localtime_r(&instant, &local) != nullptr;
}

std::time_t ZoneRules::localMake(std::tm& local) {
    return ::mktime(&local);
}

} // namespace win
