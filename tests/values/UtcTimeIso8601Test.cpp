/*
 * Checks how UtcTime reads and writes ISO 8601 text. A read takes the wall clock in the text,
 * removes its zone offset to get UTC, and reports the offset in minutes and whether it counts as
 * known; a text without a zone uses the machine's current one. The object doing the reading
 * matters as well, since its year replaces one too far away. Results depend on the process time
 * zone, so most tests set it with ScopedTimeZone before building or reading times.
 */
#include "values/UtcTime.h"

#include "platform/ScopedTimeZone.h"
#include "platform/kernel/CrtTime.h"
#include "values/TimeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane::testing;

namespace {

// New York rules, so that a text without a zone has a known reading.
constexpr const char* kNewYork = "EST5EDT,M3.2.0/2,M11.1.0/2";

// The offset is in minutes, positive east of UTC. It can be 0 and known, as for Z, or 0 and
// unknown, as for +00:00 and -00.
struct ParseCase {
    std::string text;
    std::string utc;
    int offset;
    bool known;
};

} // namespace

TEST(UtcTimeIso8601, ParsesTextWithAndWithoutZones) {
    ScopedTimeZone zone(kNewYork);
    // The offset is subtracted from the wall clock: 07:08+05:30 is 428 - 330 = 98 minutes, or
    // 01:38 UTC. Days that a month lacks roll over, so 30 February 2024 becomes 1 March, but hour
    // 24 means 00:00 of the same date, not of the next day.
    const std::vector<ParseCase> cases = {
        {"2024-03-05T07:08:09Z", "2024-03-05 07:08:09", 0, true},
        {"2024-03-05T08:08:09+01:00", "2024-03-05 07:08:09", 60, true},
        {"2024-03-05T02:08:09-05:00", "2024-03-05 07:08:09", -300, true},
        {"2024-03-05T08:08:09+01", "2024-03-05 07:08:09", 60, true},
        {"2024-03-05T07:08+05:30", "2024-03-05 01:38:00", 330, true},
        {"2024-03-05T07:08:09+00:00", "2024-03-05 07:08:09", 0, false},
        {"2024-03-05T07:08:09-00", "2024-03-05 07:08:09", 0, false},
        {"2024-03-05T07:08Z", "2024-03-05 07:08:00", 0, true},
        {"+2024-+03-+05T+07:+08Z", "2024-03-05 07:08:00", 0, true},
        {"2024-03-05T24:00Z", "2024-03-05 00:00:00", 0, true},
        {"2024-02-30T00:00Z", "2024-03-01 00:00:00", 0, true},
        // The zone's minutes may carry a plus of their own; its hours have the sign.
        {"2024-03-05T08:08:09+01:+00", "2024-03-05 07:08:09", 60, true},
        // Less than an hour west keeps its sign.
        {"2024-03-05T07:08-00:30", "2024-03-05 07:38:00", -30, true},
        // Fractions of a second round to the nearest second.
        {"2024-03-05T07:08:09.5Z", "2024-03-05 07:08:10", 0, true},
        {"2024-03-05T07:08:09.49Z", "2024-03-05 07:08:09", 0, true},
        // The rounding looks at the character right after the point.
        {"2024-03-05T07:08:09.+9Z", "2024-03-05 07:08:09", 0, true},
        {"2024-12-31T23:59:59.5Z", "2025-01-01 00:00:00", 0, true},
        // A spring-forward gap or the repeated autumn hour still gives a true instant.
        {"2024-03-10T02:30Z", "2024-03-10 02:30:00", 0, true},
        {"2024-11-03T01:30-04:00", "2024-11-03 05:30:00", -240, true},
        {"2024-11-03T01:30-05:00", "2024-11-03 06:30:00", -300, true},
    };
    // Stands in the same year as the texts, so their years are kept as written.
    const UtcTime reader = utcTimeAt(2024, 6, 1, 0, 0, 0);
    for (const ParseCase& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::tm out{};
        // Both outputs start at values the row does not expect, so a reader that failed to set
        // them could not pass.
        bool known = !c.known;
        int offset = 12345;
        ASSERT_TRUE(
            reader.ConvertIso8601StringToTmStructInUtc(wide(c.text), out, known, offset, true));
        EXPECT_EQ(textOf(out), c.utc);
        EXPECT_EQ(out.tm_isdst, 0);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(known, c.known);
    }
}

// Without a zone: the wall clock of the current zone pair, whatever the season
// of the date.
TEST(UtcTimeIso8601, TextWithoutAZoneHasTheCurrentPair) {
    for (bool daylightNow : {true, false}) {
        // The rule is built around today's date, so the test can choose whether daylight time is
        // in force now, whatever day it runs.
        ScopedTimeZone zone(ruleWithDaylightAroundToday("EST5", daylightNow));
        const int offset = daylightNow ? -240 : -300;
        // The offset in force now applies to March and July alike. With daylight time on, 07:08
        // plus 240 minutes is 11:08 in both months; with it off, 300 minutes give 12:08.
        const std::vector<ParseCase> cases = {
            {"2024-03-05 07:08", daylightNow ? "2024-03-05 11:08:00" : "2024-03-05 12:08:00",
             offset, false},
            {"2024-03-05T07:08:09", daylightNow ? "2024-03-05 11:08:09" : "2024-03-05 12:08:09",
             offset, false},
            {"2024-07-05 07:08", daylightNow ? "2024-07-05 11:08:00" : "2024-07-05 12:08:00",
             offset, false},
        };
        const UtcTime reader = utcTimeAt(2024, 6, 1, 0, 0, 0);
        for (const ParseCase& c : cases) {
            SCOPED_TRACE("text \"" + c.text + (daylightNow ? "\" in daylight time" : "\""));
            std::tm out{};
            bool known = true;
            int readOffset = 12345;
            ASSERT_TRUE(reader.ConvertIso8601StringToTmStructInUtc(wide(c.text), out, known,
                                                                   readOffset, true));
            EXPECT_EQ(textOf(out), c.utc);
            EXPECT_EQ(readOffset, c.offset);
            EXPECT_EQ(known, c.known);
        }
    }
}

// A zone may carry the wall clock across an end of the runtime's range as long
// as the instant lies inside it.
TEST(UtcTimeIso8601, WallClocksJustOutsideTheRangeWithTheirInstantInside) {
    // Each reader sits at one end of the range, so the years 1969 and 3001 are close enough to be
    // kept rather than replaced by the reader's own.
    const UtcTime epoch = utcTimeAt(1970, 1, 1, 0, 0, 0);
    UtcTime end;
    end.SetWithTime64(win::kMaxTime64);
    struct Case {
        const UtcTime* reader;
        std::string text;
        std::string utc;
        int offset;
    };
    // An empty utc marks a text that must be refused. 19:00 on 31 December 1969 at -05:00 is
    // exactly the epoch and passes, while 23:30 at +00:30 is 23:00 UTC, still before it.
    const std::vector<Case> cases = {
        {&epoch, "1969-12-31T19:00:00-05:00", "1970-01-01 00:00:00", -300},
        {&epoch, "1969-12-31T23:30+00:30", "", 0},
        {&end, "3001-01-01T04:59:59+05:00", "3000-12-31 23:59:59", 300},
        {&end, "3001-01-01T00:00:00Z", "", 0},
    };
    // The texts carry their own zones, so the outcome must be the same whether the process runs
    // at, west of or east of UTC.
    for (const char* rule : {"UTC0", "EST5EDT,M3.2.0/2,M11.1.0/2", "JST-9"}) {
        ScopedTimeZone zone(rule);
        for (const Case& c : cases) {
            SCOPED_TRACE("text \"" + c.text + "\" in " + rule);
            std::tm out{};
            bool known = false;
            int offset = 0;
            const bool read = c.reader->ConvertIso8601StringToTmStructInUtc(wide(c.text), out,
                                                                            known, offset, true);
            if (c.utc.empty()) {
                EXPECT_FALSE(read);
                continue;
            }
            ASSERT_TRUE(read);
            EXPECT_EQ(textOf(out), c.utc);
            EXPECT_EQ(offset, c.offset);
            EXPECT_TRUE(known);
        }
    }
}

TEST(UtcTimeIso8601, RefusesMalformedText) {
    ScopedTimeZone zone("UTC0");
    // The rows cover missing parts, fields out of range, wrong separators and trailing characters.
    // Some are close neighbours of accepted texts: hour 25 where 24 is allowed, second 60, so no
    // leap second is read, and +0530 without the colon that +05:30 has.
    const std::vector<std::string> texts = {
        "",
        "+",
        "2024",
        "2024-03-05",
        "2024-03-05T07",
        "2024-03-05T07:",
        "1899-12-31T00:00Z",
        "2024-13-01T00:00Z",
        "2024-00-01T00:00Z",
        "2024-03-32T00:00Z",
        "2024-03-05T25:00Z",
        "2024-03-05T07:60Z",
        "2024-03-05T07:08:60Z",
        "2024-03-05T07:08:09+24:00",
        "2024-03-05T07:08:09+01:60",
        "2024-03-05T07:08:09+0530",
        "2024-03-05T07:08:09Zx",
        "2024-03-05T07:08Zx",
        "2024-03-05T07:08:09.Z",
        "2024-03-05T07:08:09.",
        "2024-03-05T07:08:09 Z",
        "2024-03-05T07:08:09+",
        "2024-03-05X07:08Z",
        "2024/03/05T07:08Z",
        "20240305T070809Z",
        "2024-03-05T07:08:09+01:",
        "2024-03-05T07:08:09++01:00",
        "2024-03-05T07:08:09-+01:00",
        "99999999999-01-01T00:00Z",
    };
    const UtcTime reader = utcTimeAt(2024, 6, 1, 0, 0, 0);
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        // The outputs are filled with recognisable values first, since a refused text must leave
        // all three as the caller had them.
        std::tm out = fieldsOf(2000, 1, 1, 0, 0, 0);
        bool known = true;
        int offset = 12345;
        EXPECT_FALSE(
            reader.ConvertIso8601StringToTmStructInUtc(wide(text), out, known, offset, true));
        EXPECT_EQ(textOf(out), "2000-01-01 00:00:00");
        EXPECT_TRUE(known);
        EXPECT_EQ(offset, 12345);
    }
}

TEST(UtcTimeIso8601, RefusesTextWhoseTimeCannotBeConverted) {
    // The runtime's range ends before 1970 and after 3000; a wall clock whose
    // instant lies outside it is refused, not left in its own zone.
    const UtcTime epoch = utcTimeAt(1970, 1, 1, 0, 0, 0);
    UtcTime end;
    end.SetWithTime64(win::kMaxTime64);
    struct Case {
        const UtcTime* reader;
        std::string text;
    };
    // The wall clocks themselves lie inside the range; the offsets carry them out. Midnight at
    // +01:00 is 23:00 on 31 December 1969, and 23:59:59 at -01:00 is 00:59:59 on 1 January 3001.
    const std::vector<Case> cases = {
        {&epoch, "1970-01-01T00:00+01:00"},
        {&end, "3000-12-31T23:59:59-01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        std::tm out{};
        bool known = false;
        int offset = 0;
        EXPECT_FALSE(
            c.reader->ConvertIso8601StringToTmStructInUtc(wide(c.text), out, known, offset, true));
    }
}

TEST(UtcTimeIso8601, YearsFarFromTheReadersYearKeepTheReadersYear) {
    ScopedTimeZone zone("UTC0");
    const UtcTime reader2026 = utcTimeAt(2026, 6, 1, 0, 0, 0);
    // From 2026, the years 1977 and 2075 are both 49 away and are kept. 2076 is 50 away and 1970
    // is 56, so each becomes 2026, with month, day and time unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1970-01-01T00:00Z", "2026-01-01 00:00:00"},
        {"1977-01-01T00:00Z", "1977-01-01 00:00:00"},
        {"2075-01-01T00:00Z", "2075-01-01 00:00:00"},
        {"2076-01-01T00:00Z", "2026-01-01 00:00:00"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE("text \"" + text + "\"");
        std::tm out{};
        bool known = false;
        int offset = 0;
        // The read still succeeds when the year is replaced, so the return value does not tell a
        // caller that it happened.
        ASSERT_TRUE(
            reader2026.ConvertIso8601StringToTmStructInUtc(wide(text), out, known, offset, true));
        EXPECT_EQ(textOf(out), expected);
    }
}

TEST(UtcTimeIso8601, SettingAndConstructingFromText) {
    ScopedTimeZone zone("CET-1");
    UtcTime time = utcTimeAt(2024, 1, 1, 0, 0, 0);
    // With false the wall clock 08:08:09 is stored as if it were UTC; with true the hour of +01:00
    // is taken off first.
    EXPECT_TRUE(time.SetWithIso8601String(wide("2024-03-05T08:08:09+01:00"), false));
    EXPECT_EQ(textOf(time.GetTimeInUtc()), "2024-03-05 08:08:09"); // left in its zone
    EXPECT_TRUE(time.SetWithIso8601String(wide("2024-03-05T08:08:09+01:00"), true));
    EXPECT_EQ(textOf(time.GetTimeInUtc()), "2024-03-05 07:08:09");
    // A date without a time is refused, and the time set before must survive the failed call.
    EXPECT_FALSE(time.SetWithIso8601String(wide("2024-03-05"), true));
    EXPECT_EQ(textOf(time.GetTimeInUtc()), "2024-03-05 07:08:09");

    const UtcTime fromText(wide("2024-03-05T07:08:09Z"));
    EXPECT_EQ(textOf(fromText.GetTimeInUtc()), "2024-03-05 07:08:09");
    // An unreadable text leaves the current time with the current zone, known.
    const UtcTime before;
    // The constructor has no result to return, so a failed read shows only in the value. Taking
    // before first makes the comparison hold even when both fall in the same second.
    const UtcTime unreadable(wide("not a time"));
    EXPECT_LE(before.GetAsTime64(), unreadable.GetAsTime64());
    bool known = false;
    int offset = 0;
    bool inDaylight = true;
    unreadable.GetTimeInOriginalTimeZone(known, offset, inDaylight);
    EXPECT_TRUE(known);
    // CET-1 is one hour east and has no daylight rule, so the current offset is 60 on any date.
    EXPECT_EQ(offset, 60);
}

TEST(UtcTimeIso8601, WritesInEachZone) {
    ScopedTimeZone zone("CET-1");
    UtcTime time = utcTimeAt(2024, 3, 5, 7, 8, 9);
    EXPECT_EQ(narrow(time.GetAsIso8601StringInUTC()), "2024-03-05T07:08:09Z");
    EXPECT_EQ(narrow(time.GetAsIso8601String()), "2024-03-05T08:08:09+01:00");

    struct Case {
        int offset;
        std::string text;
    };
    // Each text names the same instant, 07:08:09 UTC: at -210 minutes that is 03:38:09, at -30 it
    // is 06:38:09. The sign must be kept when the hours are 00, and offset 0 is written as Z.
    const std::vector<Case> cases = {
        {-210, "2024-03-05T03:38:09-03:30"},
        {330, "2024-03-05T12:38:09+05:30"},
        {-30, "2024-03-05T06:38:09-00:30"},
        {0, "2024-03-05T07:08:09Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("offset " + std::to_string(c.offset));
        // The object is built from the expected text, so writing it back in its original zone is a
        // full round trip, offset and known flag included.
        UtcTime inZone(wide(c.text));
        bool known = false;
        int offset = 99;
        bool inDaylight = true;
        EXPECT_EQ(narrow(inZone.GetAsIso8601StringInOriginalTimeZone(known, offset, inDaylight)),
                  c.text);
        EXPECT_EQ(offset, c.offset);
        EXPECT_TRUE(known);
        EXPECT_EQ(narrow(inZone.GetAsIso8601StringInUTC()), "2024-03-05T07:08:09Z");
    }
}

TEST(UtcTimeIso8601, DumpText) {
    ScopedTimeZone zone("CET-1");
    UtcTime time(wide("2024-03-05T08:08:09+01:00"));
    EXPECT_STREQ(time.GetDumpDisplayString(false).utf8Bytes(),
                 "2024-03-05T08:08:09+01:00 [time zone minutes: 60 (known)]");
    // Setting the same instant again keeps the time but resets the original offset to 0 and
    // unknown. The +01:00 in the second text therefore comes from the process zone, CET-1, and not
    // from the stored offset.
    time.SetWithTime64(time.GetAsTime64());
    EXPECT_STREQ(time.GetDumpDisplayString(true).utf8Bytes(),
                 "2024-03-05T08:08:09+01:00 [time zone minutes: 0 (unknown)]");
}
