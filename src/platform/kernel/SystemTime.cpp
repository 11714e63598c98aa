/*
 * Converts between 100-ns ticks since 1601 and calendar fields by whole-number arithmetic on day
 * counts. Reading the clock splits the tick count into days, which become a date, and a remainder,
 * which becomes the time of day. Building a FILETIME goes the other way, after the fields it uses
 * have been checked, since the day arithmetic itself checks nothing. Both clock readings share one
 * source, so a held clock governs both.
 */
#include "platform/kernel/SystemTime.h"

#include "platform/WinError.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/SystemClock.h"

#include <time.h>

#include <cstdint>

namespace win {
namespace {

constexpr std::int64_t kTicksPerMillisecond = 10'000;
constexpr std::int64_t kTicksPerDay = 864'000'000'000;
// Days from 0000-03-01 (the proleptic Gregorian calendar) to 1601-01-01.
constexpr std::int64_t kDaysTo1601 = 584'694;

std::int64_t nowTicks() noexcept {
    // A held value is returned as it is, so it must already be in the ticks the callers divide by.
    if (const auto held = machine::heldSystemClock()) {
        return *held;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return FileTime::ticks(FileTime::fromUnix(now.tv_sec, now.tv_nsec));
}

bool isLeap(std::int64_t year) noexcept {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(std::int64_t year, int month) noexcept {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1601-01-01 of a civil date, counting years from March so that
// the leap day ends a year.
std::int64_t daysOf(std::int64_t year, int month, int day) noexcept {
    // January and February belong to the year before. 1601-01-01 becomes year 1600, day 306, hence
    // 4 * 146097 + 306 - 584694 = 0.
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = year / 400;
    const std::int64_t yearOfEra = year - era * 400;
    // With m months since March, (153 * m + 2) / 5 gives the days before that month: 0, 31, 61, 92
    // for March to June.
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - kDaysTo1601;
}

void civilOf(std::int64_t days, SYSTEMTIME& time) noexcept {
    const std::int64_t z = days + kDaysTo1601;
    const std::int64_t era = z / 146'097;
    const std::int64_t dayOfEra = z - era * 146'097;
    // Takes out the leap days before dividing by 365. The last day of an era, 146096, gives
    // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would give 400, a year too
    // many.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const std::int64_t month = shifted < 10 ? shifted + 3 : shifted - 9;
    time.wYear = static_cast<WORD>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    time.wDayOfWeek = static_cast<WORD>((days + 1) % 7); // 1601-01-01 was a Monday
}

} // namespace

void GetSystemTime(SYSTEMTIME* time) noexcept {
    if (time == nullptr) {
        return;
    }
    const std::int64_t ticks = nowTicks();
    civilOf(ticks / kTicksPerDay, *time);
    // Anything below a millisecond is cut off, not rounded.
    const std::int64_t milliseconds = ticks % kTicksPerDay / kTicksPerMillisecond;
    time->wHour = static_cast<WORD>(milliseconds / 3'600'000);
    time->wMinute = static_cast<WORD>(milliseconds / 60'000 % 60);
    time->wSecond = static_cast<WORD>(milliseconds / 1000 % 60);
    time->wMilliseconds = static_cast<WORD>(milliseconds % 1000);
}

void GetSystemTimeAsFileTime(FILETIME* time) noexcept {
    if (time != nullptr) {
        *time = FileTime::fromTicks(nowTicks());
    }
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime) noexcept {
    if (systemTime == nullptr || fileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const SYSTEMTIME& t = *systemTime;
    // The month is checked before daysInMonth uses it as an index, so the order of these tests
    // matters. The upper year keeps the tick count within a signed 64-bit number.
    if (t.wYear < 1601 || t.wYear > 30827 || t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 ||
        t.wDay > daysInMonth(t.wYear, t.wMonth) || t.wHour > 23 || t.wMinute > 59 ||
        t.wSecond > 59 || t.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::int64_t milliseconds =
        ((std::int64_t{t.wHour} * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    *fileTime = FileTime::fromTicks(daysOf(t.wYear, t.wMonth, t.wDay) * kTicksPerDay +
                                    milliseconds * kTicksPerMillisecond);
    return TRUE;
}

} // namespace win
