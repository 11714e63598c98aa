/*
 * Checks the conversions from time values to calendar fields and back, at the edges of their range
 * and in fixed time zones. ScopedTimeZone supplies the zone that the local conversions read, so it
 * is created before them. Results are compared as text that includes weekday, day of year and
 * daylight flag, so a wrong derived field fails just like a wrong date.
 */
#include "platform/kernel/CrtTime.h"
#include "platform/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane::testing::ScopedTimeZone;

namespace {

// Takes ordinary calendar numbers and shifts them to what std::tm stores: years since 1900 and
// months from 0. Weekday and day of year stay 0 until a maker fills them in.
std::tm makeTm(int year, int month, int day, int hour, int minute, int second, int isdst = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = isdst;
    return t;
}

std::string textOf(const std::tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_wday, t.tm_yday, t.tm_isdst);
    return text;
}

} // namespace

TEST(CrtTime, BreakdownsKeepTheWindowsRange) {
    // EST5 lies five hours behind UTC and has no daylight rule, so time 0 reads as 19:00 on the
    // day before.
    ScopedTimeZone zone("EST5");
    struct Case {
        win::time64_t time;
        const char* utc;   // null: no result
        const char* local; // null: no result
    };
    const std::vector<Case> cases = {
        {-1, nullptr, nullptr},
        {0, "1970-01-01 00:00:00 wday 4 yday 0 dst 0", "1969-12-31 19:00:00 wday 3 yday 364 dst 0"},
        {win::kMaxTime64, "3000-12-31 23:59:59 wday 3 yday 364 dst 0",
         "3000-12-31 18:59:59 wday 3 yday 364 dst 0"},
        {win::kMaxTime64 + 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("time " + std::to_string(c.time));
        const std::tm* utc = win::_gmtime64(&c.time);
        ASSERT_EQ(utc != nullptr, c.utc != nullptr);
        // The UTC text is compared before the local call, because the Windows runtime lets both
        // functions return the same buffer.
        if (utc != nullptr) {
            EXPECT_EQ(textOf(*utc), c.utc);
        }
        const std::tm* local = win::_localtime64(&c.time);
        ASSERT_EQ(local != nullptr, c.local != nullptr);
        if (local != nullptr) {
            EXPECT_EQ(textOf(*local), c.local);
        }
    }
    EXPECT_EQ(win::_gmtime64(nullptr), nullptr);
}

TEST(CrtTime, MakersNormaliseInPlaceAndRefuseTimesOutsideTheRange) {
    ScopedTimeZone zone("UTC0");
    // February 2024 has 29 days, so day 30 becomes 1 March, whose day of year counted from 0 is 31
    // + 29 = 60.
    std::tm february30 = makeTm(2024, 2, 30, 12, 0, 0);
    EXPECT_EQ(win::_mktime64(&february30), 1709294400);
    EXPECT_EQ(textOf(february30), "2024-03-01 12:00:00 wday 5 yday 60 dst 0");

    struct Case {
        std::tm fields;
        win::time64_t expected64;
        win::time32_t expected32;
    };
    // The 32-bit makers stop at the end of 2038-01-18, which is 2147471999 and 11648 seconds short
    // of the largest signed 32-bit value. The 1969 row expects -1 as a refusal, although -1 is
    // also the number of that second.
    const std::vector<Case> cases = {
        {makeTm(1970, 1, 1, 0, 0, 0), 0, 0},
        {makeTm(1969, 12, 31, 23, 59, 59), -1, -1},
        {makeTm(2038, 1, 18, 23, 59, 59), 2147471999, 2147471999},
        {makeTm(2038, 1, 19, 0, 0, 0), 2147472000, -1},
        {makeTm(3000, 12, 31, 23, 59, 59), win::kMaxTime64, -1},
        {makeTm(3001, 1, 1, 0, 0, 0), -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(textOf(c.fields));
        std::tm fields = c.fields;
        EXPECT_EQ(win::_mktime64(&fields), c.expected64);
        // The makers write into their argument, so each call starts from a fresh copy.
        fields = c.fields;
        EXPECT_EQ(win::_mktime32(&fields), c.expected32);
        fields = c.fields;
        EXPECT_EQ(win::_mkgmtime64(&fields), c.expected64);
        fields = c.fields;
        EXPECT_EQ(win::_mkgmtime32(&fields), c.expected32);
        // At this point the fields are those left by _mkgmtime32, the last maker called.
        if (c.expected32 == -1) {
            EXPECT_EQ(textOf(fields), textOf(c.fields)) << "a refused time keeps its fields";
        }
    }
}

TEST(CrtTime, LocalMakerReadsTheZoneAndTheUtcMakerDoesNot) {
    ScopedTimeZone zone("EST5EDT,M3.2.0/2,M11.1.0/2");
    // A daylight flag of -1 leaves the decision to the zone. July is on daylight time, four hours
    // behind UTC, so noon becomes 16:00.
    std::tm summer = makeTm(2024, 7, 1, 12, 0, 0, -1);
    EXPECT_EQ(win::_mktime64(&summer), 1719849600); // 16:00 UTC
    EXPECT_EQ(summer.tm_isdst, 1);
    // The flag is set on purpose: the UTC maker must ignore it and store 0. The result is 14400
    // seconds, four hours, below the local one.
    std::tm summerUtc = makeTm(2024, 7, 1, 12, 0, 0, 1);
    EXPECT_EQ(win::_mkgmtime64(&summerUtc), 1719835200);
    EXPECT_EQ(summerUtc.tm_isdst, 0);

    // Local midnight of 1970-01-01 east of UTC lies before the range.
    ScopedTimeZone india("IST-5:30");
    // Midnight at 5:30 east of UTC is 18:30 UTC on the day before, 19800 seconds below zero.
    std::tm epochLocal = makeTm(1970, 1, 1, 0, 0, 0);
    EXPECT_EQ(win::_mktime64(&epochLocal), -1);
}

TEST(CrtTime, CurrentTimeIsAlsoStoredThroughTheArgument) {
    win::time64_t stored = 0;
    const win::time64_t now = win::_time64(&stored);
    EXPECT_EQ(stored, now);
    EXPECT_GT(now, 1700000000);
}
