#include "platform/TimeZoneInformation.h"
#include "platform/LastError.h"
#include "platform/ScopedTimeZone.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane::testing::ruleWithDaylightAroundToday;
using corvane::testing::ScopedTimeZone;

namespace {
std::u16string nameOf(const win::WCHAR* name) {
    return std::u16string(name);
}
} // namespace

TEST(TimeZoneInformation, BiasesAndTheTimeInEffectFollowTz) {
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
    ScopedTimeZone zone("EST5EDT,M3.2.0/2,M11.1.0/2");
    win::TIME_ZONE_INFORMATION information{};
    win::GetTimeZoneInformation(&information);
    EXPECT_EQ(nameOf(information.StandardName), u"EST");
    EXPECT_EQ(nameOf(information.DaylightName), u"EDT");
    // Daylight time starts on the second Sunday of March at 02:00 standard time
    // and ends on the first Sunday of November at 02:00 daylight time.
    EXPECT_EQ(information.DaylightDate.wMonth, 3);
    EXPECT_EQ(information.DaylightDate.wDay, 2);
    EXPECT_EQ(information.DaylightDate.wDayOfWeek, 0);
    EXPECT_EQ(information.DaylightDate.wHour, 2);
    EXPECT_EQ(information.StandardDate.wMonth, 11);
    EXPECT_EQ(information.StandardDate.wDay, 1);
    EXPECT_EQ(information.StandardDate.wDayOfWeek, 0);
    EXPECT_EQ(information.StandardDate.wHour, 2);

    // A last-week rule is reported as week 5.
    ScopedTimeZone europe("CET-1CEST,M3.5.0/2,M10.5.0/3");
    win::GetTimeZoneInformation(&information);
    EXPECT_EQ(information.Bias, -60);
    EXPECT_EQ(information.DaylightDate.wDay, 5);
    EXPECT_EQ(information.StandardDate.wDay, 5);
    EXPECT_EQ(information.StandardDate.wHour, 3);
}

TEST(TimeZoneInformation, NullStructureIsRefused) {
    win::SetLastError(0);
    EXPECT_EQ(win::GetTimeZoneInformation(nullptr), win::TIME_ZONE_ID_INVALID);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}
