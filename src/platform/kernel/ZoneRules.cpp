#include "platform/kernel/ZoneRules.h"

#include <time.h>

namespace win {

constinit NonFailingLock ZoneRules::lock_;

ZoneRules::Hold::Hold() noexcept {
    lock_.lock();
    ::tzset(); // localtime_r does not look at TZ again by itself
}

ZoneRules::Hold::~Hold() {
    lock_.unlock();
}

bool ZoneRules::localBreakdown(std::time_t instant, std::tm& local) noexcept {
    return ::localtime_r(&instant, &local) != nullptr;
}

std::time_t ZoneRules::localMake(std::tm& local) noexcept {
    return ::mktime(&local);
}

} // namespace win
