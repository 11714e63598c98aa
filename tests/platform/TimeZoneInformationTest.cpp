/*
 * GetTimeZoneInformation is checked against POSIX TZ rules whose bias, change dates and names are
 * known. A ScopedTimeZone sets the rule before the query and restores TZ when it goes out of
 * scope, so it has to outlive the call. Since the reported state depends on today's date, the
 * daylight cases build their rules around the current day.
 */
#include "platform/kernel/TimeZoneInformation.h"
#include "platform/ScopedTimeZone.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane::testing::ruleWithDaylightAroundToday;
using corvane::testing::ScopedTimeZone;

namespace {
// Reads up to the first zero, so the unused rest of the fixed array does not enter the comparison.
std::u16string nameOf(const win::WCHAR* name) {
    return std::u16string(name);
}
} // namespace

TEST(TimeZoneInformation, BiasesAndTheTimeInEffectFollowTz) {
    // Bias is in minutes and is what must be added to local time to get UTC, with the same sign as
    // the TZ offset: "XST3:30" gives 3 * 60 + 30 = 210 and "IST-5:30" gives -330. A rule without
    // daylight time reports TIME_ZONE_ID_UNKNOWN, not STANDARD.
    struct Case {
        std::string rule;
        win::LONG bias;
        win::LONG daylightBias;
        win::DWORD id;
    };
    const std::vector<Case> cases = {
        {"UTC0", 0, 0, win::TIME_ZONE_ID_UNKNOWN},
        {"XST3:30", 210, 0, win::TIME_ZONE_ID_UNKNOWN},
        {"IST-5:30", -330, 0, win::TIME_ZONE_ID_UNKNOWN},
        {ruleWithDaylightAroundToday("EST5", true), 300, -60, win::TIME_ZONE_ID_DAYLIGHT},
        {ruleWithDaylightAroundToday("EST5", false), 300, -60, win::TIME_ZONE_ID_STANDARD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("TZ=" + c.rule);
        ScopedTimeZone zone(c.rule);
        win::TIME_ZONE_INFORMATION information{};
        EXPECT_EQ(win::GetTimeZoneInformation(&information), c.id);
        EXPECT_EQ(information.Bias, c.bias);
        EXPECT_EQ(information.StandardBias, 0);
        EXPECT_EQ(information.DaylightBias, c.daylightBias);
    }
}

TEST(TimeZoneInformation, ChangeDatesAreTheWallClockInWeekdayOfMonthForm) {
    struct ChangeDate {
        win::WORD month;
        win::WORD week; // 5 is the last of the month
        // The hour shown by the clock just before the change, so "/3" in the CET rule's October
        // part stays 3.
        win::WORD hour;
    };
    struct Case {
        std::string rule;
        win::LONG bias;
        ChangeDate toDaylight;
        ChangeDate toStandard;
    };
    // "M3.2.0/2" reads as month 3, week 2, weekday 0, at 02:00, and becomes {3, 2, 2}. "M10.1.0"
    // gives no time, so the POSIX default of 02:00 applies and the hour is 2.
    const std::vector<Case> cases = {
        // Daylight time starts at 02:00 standard time and ends at 02:00 daylight time.
        {"EST5EDT,M3.2.0/2,M11.1.0/2", 300, {3, 2, 2}, {11, 1, 2}},
        // A last-week rule is reported as week 5.
        {"CET-1CEST,M3.5.0/2,M10.5.0/3", -60, {3, 5, 2}, {10, 5, 3}},
        // South of the equator daylight time starts late in the year and ends early.
        {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, {10, 1, 2}, {4, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("TZ=" + c.rule);
        ScopedTimeZone zone(c.rule);
        win::TIME_ZONE_INFORMATION information{};
        win::GetTimeZoneInformation(&information);
        EXPECT_EQ(information.Bias, c.bias);
        EXPECT_EQ(information.DaylightBias, -60);
        // Both dates go through the same checks; the weekday is fixed at 0 because the rules above
        // all name Sunday.
        for (const auto& [date, expected] : {std::pair{information.DaylightDate, c.toDaylight},
                                             std::pair{information.StandardDate, c.toStandard}}) {
            SCOPED_TRACE("change in month " + std::to_string(expected.month));
            EXPECT_EQ(date.wMonth, expected.month);
            EXPECT_EQ(date.wDay, expected.week);
            EXPECT_EQ(date.wDayOfWeek, 0); // Sunday
            EXPECT_EQ(date.wHour, expected.hour);
        }
    }

    ScopedTimeZone zone("EST5EDT,M3.2.0/2,M11.1.0/2");
    win::TIME_ZONE_INFORMATION information{};
    win::GetTimeZoneInformation(&information);
    EXPECT_EQ(nameOf(information.StandardName), u"EST");
    EXPECT_EQ(nameOf(information.DaylightName), u"EDT");
}

TEST(TimeZoneInformation, NullStructureIsRefused) {
    // The return value alone does not give the reason, so the last error is cleared first and
    // checked as well.
    win::SetLastError(0);
    EXPECT_EQ(win::GetTimeZoneInformation(nullptr), win::TIME_ZONE_ID_INVALID);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}
