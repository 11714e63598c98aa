/*
 * Converts between time values and broken-down times in both directions through two shared
 * helpers, breakDown and make, which the public functions call with a local or UTC flag and, for
 * make, a limit. Both check the range and pass results through nineFields.
 */
#include "platform/kernel/CrtTime.h"

#include "platform/kernel/ZoneRules.h"

#include <time.h>

namespace win {
namespace {

// One buffer per thread for both breakdowns, so a _localtime64 call also overwrites an earlier
// _gmtime64 result.
thread_local std::tm tBrokenDownTime{};

// Keeps the nine fields the Windows structure has; glibc's additions are cleared
// so that copies compare and print the same everywhere.
std::tm nineFields(const std::tm& source) {
    std::tm result{};
    result.tm_sec = source.tm_sec;
    result.tm_min = source.tm_min;
    result.tm_hour = source.tm_hour;
    result.tm_mday = source.tm_mday;
    result.tm_mon = source.tm_mon;
    result.tm_year = source.tm_year;
    result.tm_wday = source.tm_wday;
    result.tm_yday = source.tm_yday;
    result.tm_isdst = source.tm_isdst;
    return result;
}

bool inRange(time64_t time, time64_t limit) {
    return time >= 0 && time <= limit;
}

std::tm* breakDown(const time64_t* time, bool local) {
    if (time == nullptr || !inRange(*time, kMaxTime64)) {
        return nullptr;
    }
    const ::time_t value = static_cast<::time_t>(*time);
    std::tm result{};
    if (local) {
        const ZoneRules::Hold rules;
        if (!ZoneRules::localBreakdown(value, result)) {
            return nullptr;
        }
    } else if (::gmtime_r(&value, &result) == nullptr) {
        return nullptr;
    }
    // Written only on success; a failed call leaves the previous result intact.
    tBrokenDownTime = nineFields(result);
    return &tBrokenDownTime;
}

time64_t make(std::tm* time, bool local, time64_t limit) {
    if (time == nullptr) {
        return -1;
    }
    // Works on a copy, so a failure leaves the caller's fields untouched. For UTC, year 70, month
    // 0, day 2 at midnight gives 86400, with tm_wday set to 5 and tm_yday to 1.
    std::tm working = nineFields(*time);
    ::time_t value;
    if (local) {
        const ZoneRules::Hold rules;
        value = ZoneRules::localMake(working);
    } else {
        working.tm_isdst = 0;
        value = ::timegm(&working);
    }
    // glibc also answers -1 for the valid instant 1969-12-31 23:59:59, which
    // lies outside the range anyway.
    if (value == static_cast<::time_t>(-1) || !inRange(value, limit)) {
        return -1;
    }
    *time = nineFields(working);
    return static_cast<time64_t>(value);
}

} // namespace

time64_t _time64(time64_t* out) noexcept {
    const time64_t now = static_cast<time64_t>(::time(nullptr));
    if (out != nullptr) {
        *out = now;
    }
    return now;
}

std::tm* _gmtime64(const time64_t* time) noexcept {
    return breakDown(time, false);
}

std::tm* _localtime64(const time64_t* time) noexcept {
    return breakDown(time, true);
}

time64_t _mktime64(std::tm* time) noexcept {
    return make(time, true, kMaxTime64);
}

// The cast loses nothing: make returns -1 or at most 2147471999, which is below the 32-bit maximum
// of 2147483647.
time32_t _mktime32(std::tm* time) noexcept {
    return static_cast<time32_t>(make(time, true, kMaxTime32));
}

time64_t _mkgmtime64(std::tm* time) noexcept {
    return make(time, false, kMaxTime64);
}

time32_t _mkgmtime32(std::tm* time) noexcept {
    return static_cast<time32_t>(make(time, false, kMaxTime32));
}

} // namespace win
