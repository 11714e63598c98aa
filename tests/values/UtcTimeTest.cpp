/*
 * Checks zone arithmetic, field shifting, formatting and locked conversions by fixing the TZ rule
 * and comparing with values worked out by hand or by the C library. A ScopedTimeZone is set up
 * before results that depend on the current zone. Offsets count minutes east of UTC, so wall clock
 * minus offset is the UTC time. A UtcTime holds UTC fields plus an original offset that may be
 * unknown, and several tests chain calls on one object, so their order matters. The threaded tests
 * at the end use the static lock of UtcTime.
 */
#include "values/UtcTime.h"
#include "values/ThreadSafeTime.h"

#include "platform/ScopedTimeZone.h"
#include "values/TimeTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using namespace corvane::testing;

namespace {
// New York rules: daylight time from the second Sunday of March to the first
// Sunday of November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0/2,M11.1.0/2";
} // namespace

// The offset comes back as an hour part and a minute part, with the sign on the hours: three and a
// half hours west is -3 and 30, standing for -3 * 60 - 30 = -210. A TZ rule counts the other way,
// positive to the west, so XST3:30 is the rule for that case. With zero hours there is nothing to
// carry the sign, so the minutes take it, giving 0 and -30.
TEST(UtcTime, ZonePairsFromTheMachineBiases) {
    struct Case {
        std::string rule;
        win::LONG hours;
        win::LONG minutes;
        bool inDaylight;
        int offsetMinutes;
    };
    // LHST-10:30 is ten characters long, so replace(10, 3, ...) swaps the three characters right
    // after it for LHDT-11. That states a daylight offset of 11 hours, where a rule without a
    // stated one means an hour more than standard time, here 11:30. The expected pair is then 11
    // and 0, or 660 minutes.
    const std::vector<Case> cases = {
        {"UTC0", 0, 0, false, 0},
        {"XST3:30", -3, 30, false, -210},
        {"IST-5:30", 5, 30, false, 330},
        {ruleWithDaylightAroundToday("EST5", false), -5, 0, false, -300},
        {ruleWithDaylightAroundToday("EST5", true), -4, 0, true, -240},
        // Less than an hour west keeps its sign.
        {"XST0:30", 0, -30, false, -30},
        // A half-hour daylight bias carries into the hours.
        {ruleWithDaylightAroundToday("LHST-10:30", true).replace(10, 3, "LHDT-11"), 11, 0, true,
         660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("TZ=" + c.rule);
        ScopedTimeZone zone(c.rule);
        // 99 and the flipped flag are wrong for every case, so an output that is left unwritten
        // fails the comparisons below.
        win::LONG hours = 99;
        win::LONG minutes = 99;
        bool inDaylight = !c.inDaylight;
        UtcTime::GetCurrentTimeZoneInformation(hours, minutes, inDaylight);
        EXPECT_EQ(hours, c.hours);
        EXPECT_EQ(minutes, c.minutes);
        EXPECT_EQ(inDaylight, c.inDaylight);

        // A default-constructed UtcTime has the current zone as its known original zone, so its
        // single offset in minutes must agree with the pair: -4 and 0 become -240.
        const UtcTime now;
        bool known = false;
        int offset = 0;
        bool originalDaylight = false;
        now.GetTimeInOriginalTimeZone(known, offset, originalDaylight);
        EXPECT_TRUE(known);
        EXPECT_EQ(offset, c.offsetMinutes);
        EXPECT_EQ(originalDaylight, c.inDaylight);
    }
}

// The reference is what localtime_r reports and not a table of numbers, because the right answer
// for a zone with daylight time depends on the day the test runs.
TEST(UtcTime, CurrentZonePairAgreesWithTheSystemRules) {
    // Both hemispheres, half-hour and quarter-hour offsets, a half-hour daylight
    // shift and a zone whose daylight saving is negative in the rules; without
    // the zone files the named zones read as UTC on both sides.
    const std::vector<std::string> zones = {"America/New_York",
                                            "America/St_Johns",
                                            "Europe/Berlin",
                                            "Europe/Dublin",
                                            "Australia/Sydney",
                                            "Australia/Lord_Howe",
                                            "Pacific/Chatham",
                                            "Asia/Kolkata",
                                            "America/Sao_Paulo",
                                            "AEST-10AEDT,M10.1.0,M4.1.0/3",
                                            "NZST-12NZDT,M9.5.0,M4.1.0/3"};
    for (const std::string& name : zones) {
        SCOPED_TRACE("TZ=" + name);
        ScopedTimeZone zone(name);
        win::LONG hours = 0;
        win::LONG minutes = 0;
        bool inDaylight = false;
        UtcTime::GetCurrentTimeZoneInformation(hours, minutes, inDaylight);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        ::localtime_r(&now, &local);
        // Joins the pair into minutes east of UTC. Below zero hours the minute part counts
        // westwards, so -3 and 30 give -180 - 30 = -210. Otherwise the minutes already have their
        // sign, also when hours is 0. tm_gmtoff is in seconds, hence the division.
        EXPECT_EQ(hours * 60 + (hours < 0 ? -minutes : minutes), local.tm_gmtoff / 60);
        EXPECT_EQ(inDaylight, local.tm_isdst > 0);
        // A full hour has to be carried into the hour part, so an offset can be written in one way
        // only.
        EXPECT_LT(minutes < 0 ? -minutes : minutes, 60);
    }
}

// The given pair shifts the true instant relative to the current pair: with
// the current pair it is the plain UTC instant, whatever the season of the
// date and whether daylight time is in effect now.
TEST(UtcTime, UtcFieldsShiftByTheGivenPairRelativeToTheCurrentOne) {
    for (bool daylightNow : {true, false}) {
        ScopedTimeZone zone(ruleWithDaylightAroundToday("EST5", daylightNow));
        const win::LONG currentHours = daylightNow ? -4 : -5;
        for (const std::tm& fields :
             {fieldsOf(2024, 1, 15, 12, 0, 0), fieldsOf(2024, 7, 15, 12, 0, 0)}) {
            SCOPED_TRACE(textOf(fields) +
                         (daylightNow ? " in daylight time" : " in standard time"));
            // timegm may rewrite the fields it is given, so it gets a copy and the calls below
            // still see the original.
            std::tm copy = fields;
            const std::int64_t utc = ::timegm(&copy);
            struct Case {
                win::LONG hours;
                win::LONG minutes;
                std::int64_t expected;
            };
            // The expected instant is utc + given pair - current pair. In standard time the
            // current hours are -5, so the pair 5 and 30 gives utc + 19800 + 18000, and 12:00:00
            // is read as 22:30:00 UTC. For -3 and 30 the minutes are subtracted too, because the
            // sign sits on the hours.
            const Case cases[] = {
                {currentHours, 0, utc},
                {0, 0, utc - currentHours * 3600},
                {1, 0, utc + 3600 - currentHours * 3600},
                {5, 30, utc + 5 * 3600 + 1800 - currentHours * 3600},
                {-3, 30, utc - 3 * 3600 - 1800 - currentHours * 3600},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE("pair " + std::to_string(c.hours) + ":" + std::to_string(c.minutes));
                // The 64-bit and the 32-bit form must agree on these dates. Their last arguments
                // differ, and that has no part in the expected value.
                EXPECT_EQ(UtcTime::GetTime64FromUtcTmStruct(fields, c.hours, c.minutes, false),
                          c.expected);
                EXPECT_EQ(UtcTime::GetTime32FromUtcTmStruct(fields, c.hours, c.minutes, true),
                          c.expected);
            }
            UtcTime time;
            time.SetWithTime64(utc);
            EXPECT_EQ(time.GetAsTime64(), utc);
        }
    }
}

// With UTC0 the current pair is 0, so the given pair is the whole shift. 00:30:00 on the first day
// is 1800; an hour less is -1800, before 1970, and gives -1, while an hour more gives 5400. The
// late case moves to 2038-01-19 00:00:00, or 2147472000. That would still fit a signed 32-bit
// number, yet -1 is expected, so the 32-bit range ends before that midnight.
TEST(UtcTime, ShiftedInstantsOutsideTheRangeGiveMinusOne) {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(UtcTime::GetTime64FromUtcTmStruct(fieldsOf(1970, 1, 1, 0, 30, 0), -1, 0, false), -1);
    EXPECT_EQ(UtcTime::GetTime32FromUtcTmStruct(fieldsOf(2038, 1, 18, 23, 0, 0), 1, 0, false), -1);
    EXPECT_EQ(UtcTime::GetTime64FromUtcTmStruct(fieldsOf(1970, 1, 1, 0, 30, 0), 1, 0, false), 5400);
}

// Local fields are the wall clock of the current pair, whatever the season of
// their date.
TEST(UtcTime, LocalFieldsTakeTheCurrentZonePair) {
    for (bool daylightNow : {true, false}) {
        ScopedTimeZone zone(ruleWithDaylightAroundToday("EST5", daylightNow));
        // Taken away from the wall clock to get UTC: noon becomes 12:00 + 4:00 = 16:00 in daylight
        // time and 12:00 + 5:00 = 17:00 in standard time.
        const int offset = daylightNow ? -240 : -300;
        const std::vector<std::pair<std::tm, std::string>> cases = {
            {fieldsOf(2024, 1, 15, 12, 0, 0),
             daylightNow ? "2024-01-15 16:00:00" : "2024-01-15 17:00:00"},
            {fieldsOf(2024, 7, 15, 12, 0, 0),
             daylightNow ? "2024-07-15 16:00:00" : "2024-07-15 17:00:00"},
        };
        for (const auto& [local, utc] : cases) {
            SCOPED_TRACE(textOf(local) + (daylightNow ? " in daylight time" : " in standard time"));
            UtcTime time;
            // Besides the UTC fields this stores the current offset and daylight flag as the known
            // original zone, which the checks below read back.
            time.SetWithTmStructInCurrentTimeZone(local);
            EXPECT_EQ(textOf(time.GetTimeInUtc()), utc);
            bool known = false;
            int originalOffset = 0;
            bool inDaylight = !daylightNow;
            // The original zone gives back the wall clock that was handed in.
            EXPECT_EQ(textOf(time.GetTimeInOriginalTimeZone(known, originalOffset, inDaylight)),
                      textOf(local));
            EXPECT_TRUE(known);
            EXPECT_EQ(originalOffset, offset);
            EXPECT_EQ(inDaylight, daylightNow);
        }
    }
}

// Showing a time in the current zone and reading the shown fields back (as
// fields or as ISO text without a zone) gives the instant again, for dates in
// either season of a zone with daylight time.
TEST(UtcTime, ShownInTheCurrentZoneReadsBackToTheSameInstant) {
    ScopedTimeZone zone(kNewYork);
    // Its own date plays no part in the result: the conversion is called on a const object and
    // answers through its output arguments.
    const UtcTime reader = utcTimeAt(2024, 6, 1, 0, 0, 0);
    // Two of these instants sit at the edges of the New York rules. 2024-03-10 07:30 UTC is half
    // an hour after the clocks jump forward, and 2024-11-03 06:30 UTC lies in the hour those rules
    // show twice, where 01:30 alone would name two instants. The round trip needs the same offset
    // in both directions.
    for (const std::int64_t instant :
         {instantOf(2024, 1, 15, 12, 0, 0), instantOf(2024, 7, 15, 12, 0, 0),
          instantOf(2024, 3, 10, 7, 30, 0), instantOf(2024, 11, 3, 6, 30, 0)}) {
        UtcTime time;
        time.SetWithTime64(instant);
        const std::tm shown = time.GetTimeInCurrentTimeZone();
        SCOPED_TRACE("shown as " + textOf(shown));

        UtcTime fromFields;
        fromFields.SetWithTmStructInCurrentTimeZone(shown);
        EXPECT_EQ(fromFields.GetAsTime64(), instant);

        std::string text = textOf(shown);
        // Puts the ISO 8601 separator in place of the space at index 10, right after the ten
        // characters of the date.
        text[10] = 'T';
        std::tm read{};
        bool known = true;
        int offset = 0;
        ASSERT_TRUE(
            reader.ConvertIso8601StringToTmStructInUtc(wide(text), read, known, offset, true));
        EXPECT_EQ(textOf(read), textOf(time.GetTimeInUtc()));
        // The text names no zone, so known turns false, although the fields were read as wall
        // clock of the current zone and converted to UTC.
        EXPECT_FALSE(known);
    }
}

TEST(UtcTime, TimeValuesAndTheZoneFields) {
    ScopedTimeZone zone("CET-1");
    UtcTime time = utcTimeAt(2024, 3, 5, 7, 8, 9);
    // This time was made from UTC fields and has no original zone, which is reported as unknown
    // with offset 0. The starting values differ from that so that the writes show.
    bool known = true;
    int offset = 99;
    bool inDaylight = true;
    time.GetTimeInOriginalTimeZone(known, offset, inDaylight);
    EXPECT_FALSE(known);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(textOf(time.GetTimeInCurrentTimeZone()), "2024-03-05 08:08:09");
    EXPECT_EQ(time.GetAsTime64(), instantOf(2024, 3, 5, 7, 8, 9));
    EXPECT_EQ(time.GetAsTime32(), instantOf(2024, 3, 5, 7, 8, 9));

    // Outside the runtime's range the value is kept as it was.
    time.SetWithTime64(-1);
    EXPECT_EQ(textOf(time.GetTimeInUtc()), "2024-03-05 07:08:09");

    // Equality looks at the UTC fields only.
    UtcTime other = time;
    // Setting 120 moves the UTC fields two hours back and SetWithTime64 puts them right again.
    // Setting 0 must then leave them in place, or the comparison would fail. The outcome has a
    // known offset where time has none, and the two still compare equal.
    other.SetOriginalTimeZoneOffset(120);
    other.SetWithTime64(time.GetAsTime64());
    other.SetOriginalTimeZoneOffset(0);
    EXPECT_TRUE(other == time);
    EXPECT_FALSE(time < other);
    other.ModifyTimeInSeconds(1);
    EXPECT_TRUE(time < other);
    EXPECT_FALSE(other == time);
}

TEST(UtcTime, MovesByUnitsAndKeepsTheZoneFields) {
    UtcTime time = utcTimeAt(2024, 3, 1, 0, 30, 0);
    time.SetOriginalTimeZoneOffset(0); // known from here on
    // The member pointer takes a single int, which also picks the right form of
    // ModifyTimeInSeconds: there is a static one for plain fields as well.
    struct Step {
        void (UtcTime::*move)(int);
        int amount;
        std::string expected;
    };
    // The steps build on one another, so their order is part of the expected values. An hour back
    // from 00:30 on March 1 crosses into February 29. From 2024-03-01 it is 365 days to
    // 2025-03-01, as that leap day is already past, so 366 days end on March 2.
    const std::vector<Step> steps = {
        {&UtcTime::ModifyTimeInDays, 0, "2024-03-01 00:30:00"},
        {&UtcTime::ModifyTimeInHours, -1, "2024-02-29 23:30:00"},
        {&UtcTime::ModifyTimeInMinutes, 45, "2024-03-01 00:15:00"},
        {&UtcTime::ModifyTimeInSeconds, -15, "2024-03-01 00:14:45"},
        {&UtcTime::ModifyTimeInDays, 366, "2025-03-02 00:14:45"},
    };
    for (const Step& step : steps) {
        (time.*step.move)(step.amount);
        SCOPED_TRACE("expected " + step.expected);
        EXPECT_EQ(textOf(time.GetTimeInUtc()), step.expected);
        bool known = false;
        int offset = 99;
        bool inDaylight = true;
        time.GetTimeInOriginalTimeZone(known, offset, inDaylight);
        EXPECT_TRUE(known);
        EXPECT_EQ(offset, 0);
    }

    std::tm fields = fieldsOf(2024, 12, 31, 23, 59, 59);
    // The pair 5 and 30 drops out of the result: the fields move by just the two seconds, from
    // 23:59:59 across the year end to 00:00:01.
    UtcTime::ModifyTimeInSeconds(fields, 5, 30, 2);
    EXPECT_EQ(textOf(fields), "2025-01-01 00:00:01");
}

TEST(UtcTime, FieldsWithoutAnInstantStayAsTheyAre) {
    // Read without conversion, a time before 1970 has no instant in the runtime's
    // range; moving it must not turn it into a time near 1970.
    UtcTime time = utcTimeAt(2000, 1, 1, 0, 0, 0);
    // ASSERT stops the test here, because the loop below proves nothing unless the fields really
    // have no instant.
    ASSERT_TRUE(time.SetWithIso8601String(wide("1969-07-20T20:17Z"), false));
    ASSERT_EQ(time.GetAsTime64(), -1);
    // A move that took the -1 from GetAsTime64 for an instant would add one second, get 0 and show
    // 1970-01-01 00:00:00.
    for (void (UtcTime::*move)(int) : {&UtcTime::ModifyTimeInSeconds, &UtcTime::ModifyTimeInMinutes,
                                       &UtcTime::ModifyTimeInHours, &UtcTime::ModifyTimeInDays}) {
        (time.*move)(1);
        EXPECT_EQ(textOf(time.GetTimeInUtc()), "1969-07-20 20:17:00");
    }
    // The result is true although the fields cannot be shifted, because the offset itself has
    // changed.
    EXPECT_TRUE(time.SetOriginalTimeZoneOffset(60));
    EXPECT_EQ(textOf(time.GetTimeInUtc()), "1969-07-20 20:17:00");
}

TEST(UtcTime, SettingTheOriginalOffsetKeepsItsWallClock) {
    UtcTime time = utcTimeAt(2024, 3, 5, 7, 0, 0);
    EXPECT_TRUE(time.SetOriginalTimeZoneOffset(0)); // same value, now known
    EXPECT_FALSE(time.SetOriginalTimeZoneOffset(0));
    // UTC gives way so that the wall clock can stay at 07:00: 07:00 - 60 minutes is 06:00, and
    // with 120 it is 05:00.
    EXPECT_TRUE(time.SetOriginalTimeZoneOffset(60));
    EXPECT_EQ(textOf(time.GetTimeInUtc()), "2024-03-05 06:00:00");
    EXPECT_TRUE(time.SetOriginalTimeZoneOffset(120));
    EXPECT_EQ(textOf(time.GetTimeInUtc()), "2024-03-05 05:00:00");
    bool known = false;
    int offset = 0;
    bool inDaylight = false;
    EXPECT_EQ(textOf(time.GetTimeInOriginalTimeZone(known, offset, inDaylight)),
              "2024-03-05 07:00:00");
    EXPECT_EQ(offset, 120);
}

TEST(UtcTime, OriginalOffsetsOfAnySizeAreSafe) {
    // An offset far beyond any zone moves the instant out of the runtime's
    // range, so the UTC fields stay; nothing may overflow on the way.
    for (int offset : {std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        UtcTime time = utcTimeAt(2024, 3, 5, 7, 0, 0);
        EXPECT_TRUE(time.SetOriginalTimeZoneOffset(offset));
        EXPECT_EQ(textOf(time.GetTimeInUtc()), "2024-03-05 07:00:00");
        bool known = false;
        int stored = 0;
        bool inDaylight = false;
        // With no usable shifted instant the wall clock is shown unshifted, while the offset comes
        // back exactly as it was set.
        EXPECT_EQ(textOf(time.GetTimeInOriginalTimeZone(known, stored, inDaylight)),
                  "2024-03-05 07:00:00");
        EXPECT_EQ(stored, offset);
        // No value is expected from these two calls: they take the extreme offsets through the
        // text and distance code and have to return.
        time.GetAsIso8601StringInOriginalTimeZone(known, stored, inDaylight);
        time.GetDeltaInSecondsBetweenTwoClocks(utcTimeAt(2024, 3, 5, 7, 0, 0));
    }
}

TEST(UtcTime, DistancesBetweenClocks) {
    UtcTime first = utcTimeAt(2024, 3, 5, 7, 0, 0);
    UtcTime second = utcTimeAt(2024, 3, 5, 8, 0, 0);
    // The distance is argument minus object, so it is positive when the argument is later.
    EXPECT_EQ(first.GetDeltaInSecondsBetweenTwoClocksUsingUTC(second), 3600);
    EXPECT_EQ(second.GetDeltaInSecondsBetweenTwoClocksUsingUTC(first), -3600);
    first.SetOriginalTimeZoneOffset(0);
    second.SetOriginalTimeZoneOffset(0);
    second.SetOriginalTimeZoneOffset(120); // 06:00 UTC, 08:00 on its wall clock
    // By UTC second is now an hour earlier, 06:00 against 07:00, but by wall clock it is an hour
    // later, 08:00 against 07:00, so the two methods answer with opposite signs.
    EXPECT_EQ(first.GetDeltaInSecondsBetweenTwoClocksUsingUTC(second), -3600);
    EXPECT_EQ(first.GetDeltaInSecondsBetweenTwoClocks(second), 3600);

    // An unknown offset counts as the current zone's.
    ScopedTimeZone zone("CET-1");
    // 07:00 UTC is 08:00 in CET-1, an hour after the 07:00 wall clock of first. Counted as offset
    // 0, the distance would be 0.
    const UtcTime unknown = utcTimeAt(2024, 3, 5, 7, 0, 0);
    EXPECT_EQ(first.GetDeltaInSecondsBetweenTwoClocks(unknown), 3600);
}

TEST(UtcTime, EnsureWithinOneDayAfterNow) {
    ScopedTimeZone zone("CET-1");
    const UtcTime now;
    const std::int64_t start = now.GetAsTime64();

    // An hour ahead is already inside the window, so the time stays as it is, seconds included,
    // and the result is false.
    UtcTime soon = now;
    soon.ModifyTimeInSeconds(3600);
    const UtcTime soonBefore = soon;
    EXPECT_FALSE(soon.EnsureTimeIsWithinOneDayAfterCurrentTime());
    EXPECT_TRUE(soon == soonBefore);

    // 48 lies past the window and -1 before it. The local hour and minute stay and the date
    // changes: at 10:30, one hour ago becomes 09:30 tomorrow. CET-1 has no daylight rule, so a
    // wall clock day is always 86400 seconds.
    for (int hoursAway : {48, -1}) {
        SCOPED_TRACE("hours away " + std::to_string(hoursAway));
        UtcTime moved = now;
        moved.ModifyTimeInHours(hoursAway);
        const std::tm localBefore = moved.GetTimeInCurrentTimeZone();
        EXPECT_TRUE(moved.EnsureTimeIsWithinOneDayAfterCurrentTime());
        const std::tm localAfter = moved.GetTimeInCurrentTimeZone();
        EXPECT_EQ(localAfter.tm_hour, localBefore.tm_hour);
        EXPECT_EQ(localAfter.tm_min, localBefore.tm_min);
        EXPECT_EQ(localAfter.tm_sec, 0);
        // Started at 10:30:45, the two-day case may land on 10:30:00, 45 seconds before start,
        // hence the minute of slack. The upper bound has the same slack, which also covers the
        // clock running on during the test.
        const std::int64_t after = moved.GetAsTime64();
        EXPECT_GE(after, start - 60); // seconds were dropped
        EXPECT_LE(after, start + 86400 + 60);
    }
}

TEST(UtcTime, FormatsWithTheWideStrftime) {
    ScopedTimeZone zone("CET-1");
    UtcTime time = utcTimeAt(2024, 3, 5, 7, 8, 9);
    // UTC becomes 07:08:09 + 3:30 = 10:38:09, and CET-1 adds an hour to that, 11:38:09.
    time.SetOriginalTimeZoneOffset(-210); // keeps 07:08:09 on the original wall clock
    EXPECT_EQ(narrow(time.FormatTimeInUtc(u"%Y-%m-%d %H:%M:%S")), "2024-03-05 10:38:09");
    EXPECT_EQ(narrow(time.FormatTimeInOriginalTimeZone(u"%H:%M")), "07:08");
    EXPECT_EQ(narrow(time.FormatTimeInCurrentTimeZone(u"%H:%M")), "11:38");
    EXPECT_EQ(narrow(time.FormatTimeInUtc(u"%c")), "3/5/2024 10:38:09 AM"); // the user's locale
    // Too long for the buffer, or not a format: the empty text, never an abort.
    const std::u16string long259(259, u'x');
    // 259 characters come through whole. In the next case %Y adds four digits, which makes 263,
    // and the whole text is dropped, not cut short.
    EXPECT_EQ(time.FormatTimeInUtc(long259.c_str()).GetLength(), 259);
    const std::u16string long260 = long259 + u"%Y";
    EXPECT_EQ(time.FormatTimeInUtc(long260.c_str()).GetLength(), 0);
    EXPECT_EQ(time.FormatTimeInUtc(u"%Q").GetLength(), 0);
}

TEST(ThreadSafeTime, FlatFunctionsRefuseNullArguments) {
    const std::int64_t time = instantOf(2024, 3, 5, 7, 8, 9);
    std::tm out = fieldsOf(2000, 1, 1, 0, 0, 0);
    const std::string untouched = textOf(out);
    // These functions share one signature, so one loop covers them. A null on either side returns
    // 0 and out keeps its old fields.
    for (auto function : {C_ThreadSafe_gmtime, C_ThreadSafe_gmtime64, C_ThreadSafe_localtime,
                          C_ThreadSafe_localtime64}) {
        EXPECT_EQ(function(nullptr, &out), 0);
        EXPECT_EQ(function(&time, nullptr), 0);
        EXPECT_EQ(textOf(out), untouched);
    }
    // The result here is the time itself, so the 0 for null differs from the -1 that stands for a
    // date out of range.
    EXPECT_EQ(C_ThreadSafe_mktime(nullptr), 0);
    EXPECT_EQ(C_ThreadSafe_mktime64(nullptr), 0);
    EXPECT_EQ(C_ThreadSafe_mktime32(nullptr), 0);
}

TEST(ThreadSafeTime, FlatFunctionsConvert) {
    ScopedTimeZone zone("CET-1");
    const std::int64_t time = instantOf(2024, 3, 5, 7, 8, 9);
    std::tm out{};
    EXPECT_EQ(C_ThreadSafe_gmtime(&time, &out), 1);
    EXPECT_EQ(textOf(out), "2024-03-05 07:08:09");
    EXPECT_EQ(C_ThreadSafe_localtime64(&time, &out), 1);
    EXPECT_EQ(textOf(out), "2024-03-05 08:08:09");
    std::tm local = fieldsOf(2024, 3, 5, 8, 8, 9);
    // -1 lets mktime work out from the zone rules whether daylight time applies.
    local.tm_isdst = -1;
    EXPECT_EQ(C_ThreadSafe_mktime(&local), time);
    EXPECT_EQ(C_ThreadSafe_mktime32(&local), time);
    const std::int64_t outOfRange = -1;
    EXPECT_EQ(C_ThreadSafe_gmtime64(&outOfRange, &out), 0);
    std::tm tooLate = fieldsOf(2040, 1, 1, 0, 0, 0);
    EXPECT_EQ(C_ThreadSafe_mktime32(&tooLate), -1);
}

TEST(ThreadSafeTime, EveryConversionWaitsForTheOneTimeLock) {
    const std::int64_t time = instantOf(2024, 3, 5, 7, 8, 9);
    using Conversion = void (*)(std::int64_t);
    // The lambdas capture nothing, which lets them convert to the plain function pointer type. The
    // last one goes through UtcTime, so the class is held to the same lock as the flat functions.
    const std::vector<Conversion> conversions = {
        [](std::int64_t t) {
            std::tm out{};
            C_ThreadSafe_gmtime(&t, &out);
        },
        [](std::int64_t t) {
            std::tm out{};
            C_ThreadSafe_gmtime64(&t, &out);
        },
        [](std::int64_t t) {
            std::tm out{};
            C_ThreadSafe_localtime(&t, &out);
        },
        [](std::int64_t t) {
            std::tm out{};
            C_ThreadSafe_localtime64(&t, &out);
        },
        [](std::int64_t) {
            std::tm in = fieldsOf(2024, 3, 5, 0, 0, 0);
            C_ThreadSafe_mktime(&in);
        },
        [](std::int64_t) {
            std::tm in = fieldsOf(2024, 3, 5, 0, 0, 0);
            C_ThreadSafe_mktime64(&in);
        },
        [](std::int64_t) {
            std::tm in = fieldsOf(2024, 3, 5, 0, 0, 0);
            C_ThreadSafe_mktime32(&in);
        },
        [](std::int64_t t) { UtcTime().SetWithTime64(t); },
    };
    constexpr int kThreadsPerConversion = 4;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    // Taken before the first thread starts, so that none can slip through its conversion early.
    UtcTime::m_StaticLibCriticalResource.Enter();
    for (Conversion conversion : conversions) {
        for (int i = 0; i < kThreadsPerConversion; ++i) {
            // finished is shared by reference and has to outlive the threads, which the joins
            // below ensure. The function pointer and the time are copied.
            threads.emplace_back([&finished, conversion, time] {
                conversion(time);
                finished.fetch_add(1);
            });
        }
    }
    // While the lock is held no conversion can finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // EXPECT carries on after a failure, which matters here: returning now would skip Leave and
    // the joins, and destroying a joinable std::thread ends the program.
    EXPECT_EQ(finished.load(), 0);
    // Has to come before the joins: the threads are waiting for this lock, so joining first would
    // never end.
    UtcTime::m_StaticLibCriticalResource.Leave();
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(finished.load(), static_cast<int>(conversions.size()) * kThreadsPerConversion);
}

TEST(ThreadSafeTime, ManyThreadsConvertConsistently) {
    // TZ belongs to the whole process, so it is set before the threads start and stays until they
    // are joined. Without a daylight rule a local time names exactly one instant, and mktime must
    // return the number that went in.
    ScopedTimeZone zone("CET-1");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 500; ++i) {
                // The threads work on different days: thread 3 takes the first 500 seconds of
                // January 4. Fields mixed up with those of another thread would show a different
                // instant.
                const std::int64_t time = instantOf(2024, 1, 1, 0, 0, 0) + t * 86400 + i;
                std::tm out{};
                if (C_ThreadSafe_gmtime(&time, &out) != 1 || ::timegm(&out) != time) {
                    wrong.fetch_add(1);
                }
                std::tm local{};
                C_ThreadSafe_localtime(&time, &local);
                local.tm_isdst = -1;
                if (C_ThreadSafe_mktime(&local) != time) {
                    wrong.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}
