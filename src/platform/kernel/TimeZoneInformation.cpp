#include "platform/kernel/TimeZoneInformation.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NonFailingLock.h"
#include "platform/kernel/ZoneRules.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <time.h>

namespace win {
namespace {

// Everything here lives in fixed storage: GetTimeZoneInformation is noexcept
// and allocates nothing.
struct LocalState {
    long offsetSeconds; // east of UTC
    bool daylight;
    char zoneName[32]; // the abbreviation, cut to 31 characters
};

// Needs a ZoneRules::Hold.
LocalState localStateAt(::time_t instant) {
    std::tm local{};
    ZoneRules::localBreakdown(instant, local);
    LocalState state{local.tm_gmtoff, local.tm_isdst > 0, {}};
    if (local.tm_zone != nullptr) {
        std::strncpy(state.zoneName, local.tm_zone, sizeof state.zoneName - 1);
    }
    return state;
}

bool sameState(const LocalState& a, const LocalState& b) {
    return a.offsetSeconds == b.offsetSeconds && a.daylight == b.daylight;
}

// The first second after `from` (exclusive) at which the state differs; the
// caller knows it changes by `to`.
::time_t findChange(::time_t from, ::time_t to) {
    const LocalState before = localStateAt(from);
    while (to - from > 1) {
        const ::time_t middle = from + (to - from) / 2;
        if (sameState(localStateAt(middle), before)) {
            from = middle;
        } else {
            to = middle;
        }
    }
    return to;
}

int daysInMonth(int year, int month) { // month 0-11
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 1 && leap ? 29 : kDays[month];
}

// The wall clock just before the change, in the offset that was in effect.
SYSTEMTIME changeDate(::time_t change, long offsetBefore) {
    const ::time_t wall = change + offsetBefore;
    std::tm clock{};
    ::gmtime_r(&wall, &clock);
    SYSTEMTIME date{};
    date.wMonth = static_cast<WORD>(clock.tm_mon + 1);
    date.wDayOfWeek = static_cast<WORD>(clock.tm_wday);
    const bool lastOfMonth = clock.tm_mday + 7 > daysInMonth(clock.tm_year + 1900, clock.tm_mon);
    date.wDay = static_cast<WORD>(lastOfMonth ? 5 : (clock.tm_mday - 1) / 7 + 1);
    date.wHour = static_cast<WORD>(clock.tm_hour);
    date.wMinute = static_cast<WORD>(clock.tm_min);
    date.wSecond = static_cast<WORD>(clock.tm_sec);
    return date;
}

void copyName(const char* name, WCHAR (&target)[32]) {
    std::size_t i = 0;
    for (; name[i] != 0 && i < 31; ++i) {
        target[i] = static_cast<unsigned char>(name[i]); // zone abbreviations are ASCII
    }
    target[i] = 0;
}

// What a year of the zone's rules looks like, found by walking it a day at a
// time and pinning each change to the second.
struct YearOfRules {
    bool hasDaylight = false;
    TIME_ZONE_INFORMATION information{};
};

YearOfRules studyYear(int year) {
    std::tm start{};
    start.tm_year = year - 1900;
    start.tm_mday = 1;
    const ::time_t yearStart = ::timegm(&start) - 86400; // a margin for every zone
    const ::time_t yearEnd = yearStart + 368 * 86400;

    std::optional<LocalState> standard;
    std::optional<LocalState> daylight;
    std::optional<::time_t> toDaylight;
    std::optional<::time_t> toStandard;
    LocalState previous = localStateAt(yearStart);
    for (::time_t day = yearStart; day < yearEnd; day += 86400) {
        const ::time_t next = day + 86400;
        const LocalState current = localStateAt(next);
        (previous.daylight ? daylight : standard) = previous;
        if (!sameState(current, previous)) {
            const ::time_t change = findChange(day, next);
            if (current.daylight && !previous.daylight && !toDaylight) {
                toDaylight = change;
            } else if (!current.daylight && previous.daylight && !toStandard) {
                toStandard = change;
            }
        }
        previous = current;
    }

    YearOfRules rules;
    const LocalState& base = standard ? *standard : *daylight;
    rules.information.Bias = static_cast<LONG>(-base.offsetSeconds / 60);
    copyName(base.zoneName, rules.information.StandardName);
    if (standard && daylight && toDaylight && toStandard) {
        rules.hasDaylight = true;
        rules.information.DaylightBias =
            static_cast<LONG>(-(daylight->offsetSeconds - standard->offsetSeconds) / 60);
        copyName(daylight->zoneName, rules.information.DaylightName);
        rules.information.DaylightDate = changeDate(*toDaylight, standard->offsetSeconds);
        rules.information.StandardDate = changeDate(*toStandard, daylight->offsetSeconds);
    } else {
        copyName(base.zoneName, rules.information.DaylightName);
    }
    return rules;
}

// Studying a year costs some hundreds of breakdowns, so the last answer is kept
// for as long as the zone rules (TZ) and the year stay the same. The cache is
// constant initialised, so it exists before any static initialiser runs.
struct CachedYear {
    bool valid = false;
    bool tzSet = false; // TZ was set; else the system zone
    char tz[256] = {};  // TZ as it was, when it fits
    int year = 0;
    YearOfRules rules;
};

constinit NonFailingLock gCacheLock;
constinit CachedYear gCache;

// A TZ too long for the key is studied anew each time rather than cached.
bool fitsTheKey(const char* tz) {
    return tz == nullptr || std::strlen(tz) < sizeof gCache.tz;
}

bool cacheHolds(const char* tz, int year) {
    return gCache.valid && gCache.year == year && gCache.tzSet == (tz != nullptr) &&
           (tz == nullptr || std::strcmp(gCache.tz, tz) == 0);
}

YearOfRules rulesFor(int year) {
    const char* tz = std::getenv("TZ");
    const std::lock_guard<NonFailingLock> lock(gCacheLock);
    if (!fitsTheKey(tz)) {
        return studyYear(year);
    }
    if (!cacheHolds(tz, year)) {
        gCache.rules = studyYear(year);
        gCache.year = year;
        gCache.tzSet = tz != nullptr;
        std::strncpy(gCache.tz, tz != nullptr ? tz : "", sizeof gCache.tz - 1);
        gCache.valid = true;
    }
    return gCache.rules;
}

} // namespace

DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* information) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetTimeZoneInformation)) {
        return TIME_ZONE_ID_INVALID;
    }
    if (information == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return TIME_ZONE_ID_INVALID;
    }
    const ZoneRules::Hold zoneRules;
    const ::time_t now = ::time(nullptr);
    std::tm local{};
    ZoneRules::localBreakdown(now, local);
    const YearOfRules rules = rulesFor(local.tm_year + 1900);
    *information = rules.information;
    if (!rules.hasDaylight) {
        return TIME_ZONE_ID_UNKNOWN;
    }
    return local.tm_isdst > 0 ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

} // namespace win
