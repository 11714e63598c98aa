/*
 * Checks the conversion from calendar fields to 100-nanosecond ticks since 1601, and the two calls
 * that read the clock. Expected ticks come from the C library's timegm, moved to the 1601 epoch,
 * so the conversion is not tested against itself. Clock reads are checked once with the clock held
 * at a chosen moment, where every field is known, and once with the real clock, where only a rough
 * match can be asked for.
 */
#include "platform/kernel/SystemTime.h"
#include "platform/WinError.h"
#include "platform/kernel/FileTime.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/SystemClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

namespace {

// The day of the week stays 0 whatever the date, so the conversions tested here work without a
// correct one.
win::SYSTEMTIME at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                   int milliseconds = 0) {
    win::SYSTEMTIME time{};
    time.wYear = static_cast<win::WORD>(year);
    time.wMonth = static_cast<win::WORD>(month);
    time.wDay = static_cast<win::WORD>(day);
    time.wHour = static_cast<win::WORD>(hour);
    time.wMinute = static_cast<win::WORD>(minute);
    time.wSecond = static_cast<win::WORD>(second);
    time.wMilliseconds = static_cast<win::WORD>(milliseconds);
    return time;
}

// A refused time is reported as a test failure but does not stop the caller, which then gets 0
// ticks from the zeroed result.
std::int64_t ticksOf(const win::SYSTEMTIME& time) {
    win::FILETIME converted{};
    EXPECT_TRUE(win::SystemTimeToFileTime(&time, &converted));
    return win::FileTime::ticks(converted);
}

// The oracle: timegm of the C library, for dates it can take.
std::int64_t oracleTicks(int year, int month, int day, int hour, int minute, int second) {
    std::tm parts{};
    // tm counts years from 1900 and months from 0: February 2000 is year 100, month 1.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the parts as UTC and goes negative before 1970; adding the ticks from 1601 to
    // 1970 brings 1601-01-01 to exactly 0.
    return static_cast<std::int64_t>(::timegm(&parts)) * win::FileTime::kTicksPerSecond +
           win::FileTime::kTicksTo1970;
}

TEST(SystemTime, ConvertsCalendarTimesAsTheCalendarCounts) {
    EXPECT_EQ(ticksOf(at(1601, 1, 1)), 0);
    EXPECT_EQ(ticksOf(at(1970, 1, 1)), win::FileTime::kTicksTo1970);
    // A millisecond is 10,000 ticks, so 789 of them add 7,890,000 to the whole seconds of the
    // oracle.
    EXPECT_EQ(ticksOf(at(2000, 2, 29, 12, 34, 56, 789)),
              oracleTicks(2000, 2, 29, 12, 34, 56) + 7'890'000);
    // An odd step meets leap years and common years alike, and 1601 + 57 * 7 lands on 2000, a
    // century year that is a leap year. Day 28 exists in every month.
    for (int year = 1601; year <= 2500; year += 7) {
        for (int month = 1; month <= 12; ++month) {
            ASSERT_EQ(ticksOf(at(year, month, 28, 23, 59, 59)),
                      oracleTicks(year, month, 28, 23, 59, 59))
                << year << "-" << month;
        }
    }
}

TEST(SystemTime, RefusesFieldsOutOfRange) {
    // Each entry breaks one rule: 1600 lies before the epoch, 2001 has no 29 February, and 30828
    // is one past the last year a SYSTEMTIME may hold.
    for (const win::SYSTEMTIME& bad :
         {at(1600, 12, 31), at(2001, 2, 29), at(2000, 13, 1), at(2000, 4, 31), at(2000, 1, 0),
          at(2000, 1, 1, 24), at(2000, 1, 1, 0, 60), at(2000, 1, 1, 0, 0, 60),
          at(2000, 1, 1, 0, 0, 0, 1000), at(30828, 1, 1)}) {
        win::FILETIME converted{};
        // Cleared for each case, so the error of the case before cannot pass for this one.
        win::SetLastError(0);
        EXPECT_FALSE(win::SystemTimeToFileTime(&bad, &converted)) << bad.wYear << "-" << bad.wMonth;
        EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    }
    EXPECT_FALSE(win::SystemTimeToFileTime(nullptr, nullptr));
}

TEST(SystemTime, AHeldClockShowsItsMomentToTheMillisecond) {
    // The extra 8,999 ticks are just under one millisecond: cut off they leave 167, rounded they
    // would give 168.
    const std::int64_t moment = ticksOf(at(2024, 2, 29, 13, 14, 15, 167)) + 8'999;
    const win::machine::ScopedSystemClock held(moment);
    win::SYSTEMTIME now{};
    win::GetSystemTime(&now);
    EXPECT_EQ(now.wYear, 2024);
    EXPECT_EQ(now.wMonth, 2);
    EXPECT_EQ(now.wDay, 29);
    EXPECT_EQ(now.wDayOfWeek, 4); // a Thursday
    EXPECT_EQ(now.wHour, 13);
    EXPECT_EQ(now.wMinute, 14);
    EXPECT_EQ(now.wSecond, 15);
    EXPECT_EQ(now.wMilliseconds, 167);
    win::FILETIME exact{};
    // The file time form keeps the ticks that the calendar form drops, so it must equal the moment
    // exactly.
    win::GetSystemTimeAsFileTime(&exact);
    EXPECT_EQ(win::FileTime::ticks(exact), moment);
}

TEST(SystemTime, TheRealClockIsNearTheCLibrarysClock) {
    win::FILETIME now{};
    win::GetSystemTimeAsFileTime(&now);
    const std::int64_t library =
        static_cast<std::int64_t>(std::time(nullptr)) * win::FileTime::kTicksPerSecond +
        win::FileTime::kTicksTo1970;
    // Ten minutes leave room for a slow run between the two reads, yet a wrong epoch or unit would
    // miss by far more.
    EXPECT_LT(std::abs(win::FileTime::ticks(now) - library), 600 * win::FileTime::kTicksPerSecond);
    win::SYSTEMTIME calendar{};
    win::GetSystemTime(&calendar);
    EXPECT_GE(calendar.wYear, 2024);
}

} // namespace
