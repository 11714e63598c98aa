/*
 * Checks the low-level building blocks of DebugUtilities: the error report that throws only inside
 * a unit-test scope, the date and time texts, and the functions that append to a fixed buffer. The
 * appenders share one convention: they take the cursor and the remaining room by reference,
 * advance both by the characters written, and leave a NUL at the cursor that the next append
 * overwrites. An append whose text and NUL do not fit together changes nothing.
 */
#include "errors/DebugUtilities.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <string>

namespace {

using corvane::testing::ScopedUnitTestScope;

// Returns a marker when nothing is thrown, so a missing exception shows up as a plain text
// mismatch in the caller.
std::string thrownText(const std::string& message, const std::string& title) {
    try {
        DebugUtilities::reportErrorForLowLevelUtilities(message, title);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "no exception";
}

TEST(ReportErrorForLowLevelUtilities, DoesNothingOutsideAUnitTestScope) {
    // Both overloads are called, the one for std::string and the one for C strings.
    EXPECT_NO_THROW(DebugUtilities::reportErrorForLowLevelUtilities(std::string("message"),
                                                                    std::string("title")));
    EXPECT_NO_THROW(DebugUtilities::reportErrorForLowLevelUtilities("message", "title"));
}

TEST(ReportErrorForLowLevelUtilities, ThrowsTitleColonMessageInsideOne) {
    ScopedUnitTestScope scope;
    // The title comes first in the text although it is the second argument.
    EXPECT_EQ(thrownText("the engine's text", "SafeFormatWorker() Error"),
              "SafeFormatWorker() Error: the engine's text");
    EXPECT_EQ(thrownText("", ""), ": ");
    try {
        // A null title is treated like an empty one, leaving the colon and the message.
        DebugUtilities::reportErrorForLowLevelUtilities("m", nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), ": m");
    }
}

// struct tm counts years from 1900 and months from 0, so January 2000 is stored as year 100 and
// month 0. Nothing is normalised, which lets a case hold a month or hour that does not exist.
struct tm makeTime(int year, int month, int day, int hour, int minute, int second) {
    struct tm time {};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

struct DateCase {
    struct tm time;
    const char* date;
    const char* internationalDate;
    const char* timeOfDay;
};

class DateAndTimeTexts : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateAndTimeTexts, AreZeroFilledInBothForms) {
    const DateCase& c = GetParam();
    EXPECT_EQ(DebugUtilities::getDateAsFormattedString(c.time), c.date);
    EXPECT_EQ(DebugUtilities::getInternationalDateAsFormattedString(c.time), c.internationalDate);
    EXPECT_EQ(DebugUtilities::getTimeAsFormattedString(c.time), c.timeOfDay);

    // The three texts and two blanks are appended one after another: 8 + 1 + 10 + 1 + 8 = 28
    // characters, which leaves 4 of the 32 bytes.
    std::array<char, 32> buffer{};
    char* cursor = buffer.data();
    std::uint64_t remaining = buffer.size();
    DebugUtilities::appendDateToBuffer(c.time, cursor, remaining);
    DebugUtilities::appendStringToBuffer(" ", cursor, remaining);
    DebugUtilities::appendInternationalDateToBuffer(c.time, cursor, remaining);
    DebugUtilities::appendStringToBuffer(" ", cursor, remaining);
    DebugUtilities::appendTimeToBuffer(c.time, cursor, remaining);
    EXPECT_EQ(std::string(buffer.data()),
              std::string(c.date) + " " + c.internationalDate + " " + c.timeOfDay);
    EXPECT_EQ(cursor - buffer.data(), 28);
    EXPECT_EQ(remaining, buffer.size() - 28);
    // The cursor rests on the NUL and not behind it; otherwise the next append would leave a NUL
    // in the middle of the text.
    EXPECT_EQ(*cursor, '\0');
}

INSTANTIATE_TEST_SUITE_P(
    DebugUtilities, DateAndTimeTexts,
    ::testing::Values(
        DateCase{makeTime(2000, 1, 5, 9, 5, 7), "01/05/00", "2000-01-05", "09:05:07"},
        DateCase{makeTime(2016, 12, 31, 23, 59, 60), "12/31/16", "2016-12-31", "23:59:60"},
        DateCase{makeTime(1999, 10, 1, 0, 0, 0), "10/01/99", "1999-10-01", "00:00:00"},
        // Fields no calendar holds are marked rather than read past the table.
        DateCase{makeTime(1850, 100, 100, -1, 0, 0), "\?\?/\?\?/50", "1850-\?\?-\?\?",
                 "\?\?:00:00"}));

DebugUtilities::TickTimePoint ticksAfterEpoch(std::int64_t ticks) {
    return DebugUtilities::TickTimePoint(DebugUtilities::TickTimePoint::duration(ticks));
}

// 10,000 ticks make one millisecond: 1,234,567,890 ticks are 123,456 whole milliseconds, whose
// part within the second is 456. The rest is dropped and not rounded, so 9,999,999 gives 999.
TEST(DebugUtilities, MillisecondsAreTruncatedWithinTheSecond) {
    EXPECT_EQ(DebugUtilities::getMillisecondsFromTimeAsFormattedString(ticksAfterEpoch(0)), "000");
    EXPECT_EQ(
        DebugUtilities::getMillisecondsFromTimeAsFormattedString(ticksAfterEpoch(1'234'567'890)),
        "456");
    EXPECT_EQ(DebugUtilities::getMillisecondsFromTimeAsFormattedString(ticksAfterEpoch(9'999'999)),
              "999");
    EXPECT_EQ(DebugUtilities::getMillisecondsFromTimeAsFormattedString(ticksAfterEpoch(70'000)),
              "007");
    // One tick before the epoch belongs to the last millisecond of the previous second; truncating
    // toward zero would give 000.
    EXPECT_EQ(DebugUtilities::getMillisecondsFromTimeAsFormattedString(ticksAfterEpoch(-1)), "999");
}

// A fixed buffer pre-filled with '#' so that any byte written beyond the
// expected text shows.
struct FixedBuffer {
    // Declared before cursor, because members are initialised in this order and cursor points into
    // the array.
    std::array<char, 32> bytes{};
    char* cursor;
    std::uint64_t remaining;

    // The room may be smaller than the 32-byte array. An appender that ignores it then still
    // writes inside the array, where the changed '#' can be seen.
    explicit FixedBuffer(std::uint64_t room) : cursor(bytes.data()), remaining(room) {
        bytes.fill('#');
    }
    std::string written(std::size_t count) const { return std::string(bytes.data(), count); }
    std::uint64_t moved() const { return static_cast<std::uint64_t>(cursor - bytes.data()); }
};

// The text is first cut to maximum characters and then padded with blanks on the left up to
// minimum.
struct MinMaxCase {
    const char* text;
    unsigned int minimum;
    unsigned int maximum;
    const char* field;
};

class MinimumAndMaximumField : public ::testing::TestWithParam<MinMaxCase> {};

TEST_P(MinimumAndMaximumField, IsCutAndRightAligned) {
    const MinMaxCase& c = GetParam();
    FixedBuffer buffer(32);
    DebugUtilities::appendToBufferWithMinimumAndMaximum(std::string(c.text), c.minimum, c.maximum,
                                                        buffer.cursor, buffer.remaining);
    const std::size_t length = std::strlen(c.field);
    // One character more than the field is compared, so the terminating NUL is checked too.
    EXPECT_EQ(buffer.written(length + 1), std::string(c.field) + '\0')
        << "'" << c.text << "' min " << c.minimum << " max " << c.maximum;
    EXPECT_EQ(buffer.moved(), length);
    EXPECT_EQ(buffer.remaining, 32 - length);
}

// With minimum 8 and maximum 6, the ten digits are cut to 012345 and two blanks go in front: the
// minimum may exceed the maximum, and the padding is not cut. An empty text with minimum 2 is just
// two blanks.
INSTANTIATE_TEST_SUITE_P(DebugUtilities, MinimumAndMaximumField,
                         ::testing::Values(MinMaxCase{"0123456789", 4, 6, "012345"},
                                           MinMaxCase{"0123456789", 8, 6, "  012345"},
                                           MinMaxCase{"abc", 5, 10, "  abc"},
                                           MinMaxCase{"abc", 0, 10, "abc"},
                                           MinMaxCase{"", 2, 0, "  "}));

TEST(DebugUtilities, MinimumAndMaximumFieldNeedsRoomForItsNul) {
    // Ten characters cut to 6 and padded to 8 need 9 bytes with the NUL, so a room of 8 is refused
    // whole and not filled partly.
    FixedBuffer exact(8);
    DebugUtilities::appendToBufferWithMinimumAndMaximum("0123456789", 10, 8, 6, exact.cursor,
                                                        exact.remaining);
    EXPECT_EQ(exact.moved(), 0u);
    EXPECT_EQ(exact.remaining, 8u);
    EXPECT_EQ(exact.bytes[0], '#');

    FixedBuffer oneMore(9);
    DebugUtilities::appendToBufferWithMinimumAndMaximum("0123456789", 10, 8, 6, oneMore.cursor,
                                                        oneMore.remaining);
    EXPECT_EQ(oneMore.written(9), std::string("  012345") + '\0');
    // The NUL is written but not counted as used: 9 - 8 leaves 1.
    EXPECT_EQ(oneMore.remaining, 1u);
}

TEST(DebugUtilities, SizedAndPlainTextAppendWithTheirNul) {
    FixedBuffer buffer(32);
    const std::uint64_t length = 3;
    DebugUtilities::appendSizedNullTerminatedStringToBuffer("abc", length, buffer.cursor,
                                                            buffer.remaining);
    DebugUtilities::appendSizedNullTerminatedStringToBufferNTimes("-=", 2, 3, buffer.cursor,
                                                                  buffer.remaining);
    DebugUtilities::appendSizedNullTerminatedStringToBufferNTimes("xy", 2, 1, buffer.cursor,
                                                                  buffer.remaining);
    DebugUtilities::appendStringToBuffer("!", buffer.cursor, buffer.remaining);
    DebugUtilities::appendStringToBuffer("", buffer.cursor, buffer.remaining);
    // The lengths add up to 3 + 6 + 2 + 1 + 0 = 12, so 20 bytes remain. Each append replaced the
    // NUL of the one before, and the final empty text left the result as it was.
    EXPECT_EQ(buffer.written(13), std::string("abc-=-=-=xy!") + '\0');
    EXPECT_EQ(buffer.moved(), 12u);
    EXPECT_EQ(buffer.remaining, 20u);
}

TEST(DebugUtilities, CountZeroAndNullTextChangeNothingButTheNul) {
    FixedBuffer untouched(32);
    DebugUtilities::appendSizedNullTerminatedStringToBufferNTimes("ab", 2, 0, untouched.cursor,
                                                                  untouched.remaining);
    // A count of zero does not even write the NUL, unlike the null text below, which ends the
    // string at the cursor without moving it.
    EXPECT_EQ(untouched.bytes[0], '#');
    EXPECT_EQ(untouched.moved(), 0u);
    EXPECT_EQ(untouched.remaining, 32u);

    FixedBuffer nullText(32);
    DebugUtilities::appendStringToBuffer(nullptr, nullText.cursor, nullText.remaining);
    // The explicit length is needed because a string built from the literal alone would stop at
    // its leading NUL.
    EXPECT_EQ(nullText.written(2), std::string("\0#", 2));
    EXPECT_EQ(nullText.moved(), 0u);
    EXPECT_EQ(nullText.remaining, 32u);
}

// No appender writes past the room its caller gave it.
TEST(DebugUtilities, AppendersThatDoNotFitWriteNothing) {
    const struct tm time = makeTime(2000, 1, 5, 9, 5, 7);
    struct Attempt {
        const char* name;
        std::uint64_t room; // one byte short of what the append needs
        // A plain function pointer fits both kinds of entry: the date and time appenders have this
        // signature, and lambdas without captures convert to it.
        void (*append)(const struct tm&, char*&, std::uint64_t&);
    };
    const Attempt attempts[] = {
        {"sized text", 3,
         [](const struct tm&, char*& cursor, std::uint64_t& remaining) {
             const std::uint64_t length = 3;
             DebugUtilities::appendSizedNullTerminatedStringToBuffer("abc", length, cursor,
                                                                     remaining);
         }},
        {"repeated text", 6,
         [](const struct tm&, char*& cursor, std::uint64_t& remaining) {
             DebugUtilities::appendSizedNullTerminatedStringToBufferNTimes("ab", 2, 3, cursor,
                                                                           remaining);
         }},
        {"plain text", 4,
         [](const struct tm&, char*& cursor, std::uint64_t& remaining) {
             DebugUtilities::appendStringToBuffer("abcd", cursor, remaining);
         }},
        {"null text", 0,
         [](const struct tm&, char*& cursor, std::uint64_t& remaining) {
             DebugUtilities::appendStringToBuffer(nullptr, cursor, remaining);
         }},
        {"date", 8, DebugUtilities::appendDateToBuffer},
        {"international date", 10, DebugUtilities::appendInternationalDateToBuffer},
        {"time", 8, DebugUtilities::appendTimeToBuffer},
    };
    for (const Attempt& attempt : attempts) {
        FixedBuffer buffer(attempt.room);
        attempt.append(time, buffer.cursor, buffer.remaining);
        EXPECT_EQ(buffer.bytes[0], '#') << attempt.name;
        EXPECT_EQ(buffer.moved(), 0u) << attempt.name;
        EXPECT_EQ(buffer.remaining, attempt.room) << attempt.name;

        // One more byte makes the same append fit, which shows that the refusal above came from
        // the missing byte for the NUL. That byte is what remains afterwards.
        FixedBuffer enough(attempt.room + 1);
        attempt.append(time, enough.cursor, enough.remaining);
        if (attempt.room > 0) {
            EXPECT_NE(enough.bytes[0], '#') << attempt.name;
        }
        EXPECT_EQ(enough.remaining, 1u) << attempt.name;
    }
}

TEST(DebugUtilities, RepeatCountsThatOverflowDoNotWrap) {
    FixedBuffer buffer(32);
    // 2^62 times 8 is 2^65, which becomes 0 in 64 bits. A size check on that product would let the
    // append through, so the appender must notice the overflow and write nothing.
    const std::uint64_t huge = std::uint64_t{1} << 62;
    DebugUtilities::appendSizedNullTerminatedStringToBufferNTimes("ab", huge, 8, buffer.cursor,
                                                                  buffer.remaining);
    EXPECT_EQ(buffer.moved(), 0u);
    EXPECT_EQ(buffer.bytes[0], '#');
}

} // namespace
