/*
 * Tests a date type made of broken-down fields: month lengths, stepping by a day, conversion from
 * time values and formatting. The fields can be UTC or local, depending on the call that filled
 * them, so the order of the setters decides what is read back. The constructor and the two setters
 * each treat a value they cannot break down in their own way.
 */
#include "values/XDateTime.h"

#include "platform/ScopedTimeZone.h"
#include "values/TimeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace corvane::testing;

TEST(XDateTime, MonthLengthsByItsOwnLeapRule) {
    struct Case {
        int year;
        int month;
        int days;
    };
    // A year is leap when four divides it, with no exception for centuries, so 1900 and 2100 have
    // 29 days in February where the Gregorian calendar has 28. Months outside 1 to 12 give -1.
    const std::vector<Case> cases = {
        {2024, 2, 29}, {2023, 2, 28},  {2100, 2, 29},  {1900, 2, 29}, {2024, 1, 31},
        {2024, 4, 30}, {2024, 12, 31}, {2024, 13, -1}, {2024, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        EXPECT_EQ(XDateTime::XDaysInMonth(c.year, static_cast<XDateTime::KLV_MONTH_ENUM>(c.month)),
                  c.days);
    }
    EXPECT_EQ(XDateTime::XIsLeapYear(2024), 1);
    EXPECT_EQ(XDateTime::XIsLeapYear(2023), 0);
}

TEST(XDateTime, AddOneDayAcrossMonthAndYearEnds) {
    const std::vector<std::pair<std::tm, std::string>> cases = {
        {fieldsOf(2023, 2, 28, 10, 0, 0), "2023-03-01 10:00:00"},
        {fieldsOf(2024, 2, 28, 10, 0, 0), "2024-02-29 10:00:00"},
        {fieldsOf(2024, 2, 29, 10, 0, 0), "2024-03-01 10:00:00"},
        {fieldsOf(2024, 4, 30, 10, 0, 0), "2024-05-01 10:00:00"},
        {fieldsOf(2024, 12, 31, 10, 0, 0), "2025-01-01 10:00:00"},
        {fieldsOf(2024, 3, 5, 10, 0, 0), "2024-03-06 10:00:00"},
    };
    for (const auto& [fields, expected] : cases) {
        SCOPED_TRACE(textOf(fields));
        XDateTime date(fields);
        EXPECT_EQ(date.AddOneDay(), 1);
        EXPECT_EQ(textOf(date.GetTimeStruct()), expected);
    }
}

TEST(XDateTime, TakesUtcAndLocalBreakdowns) {
    ScopedTimeZone zone("CET-1");
    const std::int64_t time = instantOf(2024, 3, 5, 7, 8, 9);
    // The constructor fills in local fields and GetTimeInUTC turns them back: 08:08:09 in CET-1 is
    // 07:08:09 UTC. SetTime then puts UTC fields into the same object.
    XDateTime date(time);
    EXPECT_EQ(textOf(date.GetTimeStruct()), "2024-03-05 08:08:09");
    EXPECT_EQ(date.GetTimeInUTC(), time);
    EXPECT_TRUE(date.SetTime(time));
    EXPECT_EQ(textOf(date.GetTimeStruct()), "2024-03-05 07:08:09");
    EXPECT_TRUE(date.SetTimeAsLocalTime(time));
    EXPECT_EQ(textOf(date.GetTimeStruct()), "2024-03-05 08:08:09");

    // A failed UTC breakdown keeps the fields; a failed local one zeroes them.
    const std::int64_t outOfRange = -5;
    EXPECT_FALSE(date.SetTime(outOfRange));
    EXPECT_EQ(textOf(date.GetTimeStruct()), "2024-03-05 08:08:09");
    EXPECT_FALSE(date.SetTimeAsLocalTime(outOfRange));
    // A zeroed tm reads like this because its year counts from 1900 and its month from 0, while
    // its day has no such base.
    EXPECT_EQ(textOf(date.GetTimeStruct()), "1900-01-00 00:00:00");

    // A value the runtime cannot break down gives the local time now.
    const XDateTime fallback(outOfRange);
    const std::int64_t now = XDateTime().GetTimeInUTC();
    // Five seconds allow for the clock running on between the readings.
    EXPECT_LE(std::llabs(fallback.GetTimeInUTC() - now), 5);
    EXPECT_LE(std::llabs(XDateTime(XDateTime::GetTickCount()).GetTimeInUTC() - now), 5);
}

TEST(XDateTime, FormatsWithTheWideStrftime) {
    const XDateTime date(fieldsOf(2024, 3, 5, 7, 8, 9));
    EXPECT_EQ(narrow(date.FormatTime(u"%Y-%m-%d %H:%M:%S")), "2024-03-05 07:08:09");
    // %y adds two digits to the 258 characters, and 260 is already too long.
    const std::u16string long260 = std::u16string(258, u'x') + u"%y";
    EXPECT_EQ(date.FormatTime(long260.c_str()).GetLength(), 0);
    EXPECT_EQ(date.FormatTime(u"%Q").GetLength(), 0);
    EXPECT_EQ(date.FormatTime(nullptr).GetLength(), 0);
}
