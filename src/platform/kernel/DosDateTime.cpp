/*
 * Shifts a FILETIME by the zone's present offset, and packs a FILETIME into the two 16-bit words
 * of an MS-DOS date and time. The two conversions are independent: packing applies no zone, so a
 * caller who wants local time in the words converts first and packs the result. Dates come from
 * pure day arithmetic without the C library, while the offset is read under a ZoneRules hold.
 */
#include "platform/kernel/DosDateTime.h"

#include "platform/machine/FaultInjection.h"

#include "platform/WinError.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ZoneRules.h"

#include <cstdint>
#include <ctime>

namespace win {

namespace {

// Seconds east of UTC of the zone's offset in effect now.
std::int64_t currentOffsetSeconds() noexcept {
    // Held until the function returns, so it covers the breakdown below. If that fails, the offset
    // is 0 and local time equals UTC.
    const ZoneRules::Hold hold;
    std::tm local{};
    if (!ZoneRules::localBreakdown(std::time(nullptr), local)) {
        return 0;
    }
    return local.tm_gmtoff;
}

struct CivilDate {
    std::int64_t year;
    unsigned month; // 1 to 12
    unsigned day;   // 1 to 31
};

// The proleptic Gregorian date of a day count from 1970-01-01.
CivilDate civilFromDays(std::int64_t days) noexcept {
    // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its year. Day 0 of
    // 1970 becomes 719468: era 4, year 369 of the era, day of year 306, which comes out as 1
    // January 1970.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0. Five of them in a row from March have 153 days, which lets one
    // division stand in for a table of lengths.
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return CivilDate{year, month, day};
}

} // namespace

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::FileTimeToLocalFileTime)) {
        return FALSE;
    }
    if (fileTime == nullptr || localFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t ticks =
        FileTime::ticks(*fileTime) + currentOffsetSeconds() * FileTime::kTicksPerSecond;
    // A zone west of UTC can push a time close to the FILETIME epoch below zero, which a FILETIME
    // cannot express.
    if (ticks < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *localFileTime = FileTime::fromTicks(ticks);
    return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime) noexcept {
    if (fileTime == nullptr || fatDate == nullptr || fatTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t seconds =
        (FileTime::ticks(*fileTime) - FileTime::kTicksTo1970) / FileTime::kTicksPerSecond;
    // Rounds down for times before 1970 too: second -1 gives day -1 and second 86399 of that day.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
    const std::int64_t secondOfDay = seconds - days * 86400;
    const CivilDate date = civilFromDays(days);
    // The year has seven bits, so 1980 to 2107 is all that fits. Within it, 2024-03-05 14:30:45
    // packs to 0x5865 and 0x73D6, the odd second being rounded down to 44.
    if (FileTime::ticks(*fileTime) < 0 || date.year < 1980 || date.year > 2107) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *fatDate = static_cast<WORD>(((date.year - 1980) << 9) | (date.month << 5) | date.day);
    *fatTime = static_cast<WORD>(((secondOfDay / 3600) << 11) | (((secondOfDay / 60) % 60) << 5) |
                                 ((secondOfDay % 60) / 2));
    return TRUE;
}

} // namespace win
