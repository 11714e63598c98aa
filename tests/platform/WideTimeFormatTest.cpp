/*
 * Checks win::wcsftime against fixed calendar times: its output in the "C" locale and in two user
 * locales, ISO weeks at a year's edge, time zones and rejected arguments. The fixture installs a
 * handler that only counts, so a rejected call returns to the test; the death test runs without it
 * to see the process end. Calls go through format(), except where a null buffer or the absent
 * handler is the point. The locale, the handler and the counter outlive a single test, so setup
 * and teardown reset them.
 */
#include "platform/text/WideTimeFormat.h"
#include "platform/ScopedTimeZone.h"
#include "platform/kernel/InvalidParameterHandler.h"
#include "platform/machine/MachineLocale.h"
#include "platform/text/CrtLocale.h"
#include "platform/text/LocaleInformation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using corvane::testing::ScopedTimeZone;

namespace {

// 2024-03-05 07:08:09, a Tuesday, day 64 of the year.
std::tm sampleTime() {
    // Zeroing the rest leaves tm_isdst at 0, standard time. Years count from 1900, and tm_mon and
    // tm_yday count from 0, so %j prints 065 for 64.
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    t.tm_wday = 2;
    t.tm_yday = 64;
    return t;
}

// A global, because the handler is a plain function that receives no pointer to the test.
int gHandlerCalls = 0;
void countingHandler(const win::WCHAR*, const win::WCHAR*, const win::WCHAR*, unsigned int,
                     std::uintptr_t) {
    ++gHandlerCalls;
}

// Installs the counting handler on this thread and puts the runtime locale
// back to "C" afterwards.
class WideTimeFormat : public ::testing::Test {
protected:
    void SetUp() override {
        gHandlerCalls = 0;
        previous_ = win::_set_thread_local_invalid_parameter_handler(countingHandler);
    }
    void TearDown() override {
        win::_set_thread_local_invalid_parameter_handler(previous_);
        win::setlocale(win::CRT_LC_ALL, "C");
        win::machine::setUserDefaultLocale(nullptr);
    }

    static std::u16string format(const char16_t* pattern, const std::tm& t = sampleTime(),
                                 std::size_t size = 260) {
        // The fill exposes a missing terminator: c_str() would then run on through the #
        // characters.
        std::u16string buffer(size, u'#');
        const std::size_t written = win::wcsftime(buffer.data(), size, pattern, &t);
        // A rejected call returns 0, so this also demands that the buffer then holds the empty
        // text.
        EXPECT_EQ(written, std::u16string(buffer.c_str()).size());
        return buffer.c_str();
    }

private:
    win::_invalid_parameter_handler previous_ = nullptr;
};

std::string narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
}

struct FormatCase {
    const char16_t* pattern;
    std::u16string expected;
};

} // namespace

TEST_F(WideTimeFormat, ConversionsInTheClassicLocale) {
    // The week row worked out: %U is (64 + 7 - 2) / 7 = 9 with weeks from Sunday, %W is (64 + 7 -
    // 1) / 7 = 10 with weeks from Monday.
    const std::vector<FormatCase> cases = {
        {u"%Y-%m-%d %H:%M:%S", u"2024-03-05 07:08:09"},
        {u"%a %A %b %h %B", u"Tue Tuesday Mar Mar March"},
        {u"%c|%#c", u"03/05/24 07:08:09|Tuesday, March 05, 2024 07:08:09"},
        {u"%x|%#x|%X", u"03/05/24|Tuesday, March 05, 2024|07:08:09"},
        {u"%#d %#H %#m %#j %e", u"5 7 3 65  5"},
        {u"%j %I %p %y %C", u"065 07 AM 24 20"},
        {u"%D %F %R %T %r", u"03/05/24 2024-03-05 07:08 07:08:09 07:08:09 AM"},
        {u"%u %w %U %W %V %G %g", u"2 2 09 10 10 2024 24"},
        {u"%% %n%t %EY %Od", u"% \n\t 2024 05"},
        {u"plain text", u"plain text"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE("format " + narrow(c.pattern));
        EXPECT_EQ(format(c.pattern), c.expected);
    }
    EXPECT_EQ(gHandlerCalls, 0);
}

TEST_F(WideTimeFormat, IsoWeekAcrossTheYearEnd) {
    std::tm newYear{}; // 2021-01-01, a Friday: still week 53 of 2020
    newYear.tm_year = 121;
    newYear.tm_mday = 1;
    newYear.tm_wday = 5;
    // An ISO week belongs to the year of its Thursday, here 31 December 2020.
    EXPECT_EQ(format(u"%G-W%V", newYear), u"2020-W53");
    std::tm lateDecember{}; // 2024-12-30, a Monday: week 1 of 2025
    lateDecember.tm_year = 124;
    lateDecember.tm_mon = 11;
    lateDecember.tm_mday = 30;
    lateDecember.tm_wday = 1;
    lateDecember.tm_yday = 364;
    EXPECT_EQ(format(u"%G-W%V", lateDecember), u"2025-W01");
}

TEST_F(WideTimeFormat, UserLocaleGivesItsNamesAndPictures) {
    ASSERT_NE(win::setlocale(win::CRT_LC_ALL, ""), nullptr);
    EXPECT_STREQ(win::setlocale(win::CRT_LC_ALL, nullptr), "English_United States.1252");
    EXPECT_EQ(format(u"%c"), u"3/5/2024 7:08:09 AM");
    EXPECT_EQ(format(u"%#x"), u"Tuesday, March 5, 2024");

    // Changing the machine's locale is followed by a new setlocale call with "", which picks it up
    // for LC_TIME alone.
    win::machine::setUserDefaultLocale(u"de-DE");
    EXPECT_STREQ(win::setlocale(win::CRT_LC_TIME, ""), "German_Germany.1252");
    EXPECT_EQ(format(u"%A %B|%x|%X|%#x"),
              u"Dienstag M\u00e4rz|05.03.2024|07:08:09|Dienstag, 5. M\u00e4rz 2024");
    // The categories now differ, so the query lists each one instead of giving a single name.
    EXPECT_STREQ(win::setlocale(win::CRT_LC_ALL, nullptr),
                 "LC_COLLATE=English_United States.1252;LC_CTYPE=English_United States.1252;"
                 "LC_MONETARY=English_United States.1252;LC_NUMERIC=English_United States.1252;"
                 "LC_TIME=German_Germany.1252");
    EXPECT_EQ(win::setlocale(win::CRT_LC_ALL, "xx-XX"), nullptr);
    EXPECT_EQ(win::setlocale(9, ""), nullptr);
}

TEST_F(WideTimeFormat, ZoneConversionsFollowTz) {
    // TZ offsets count westward, so -5:30 lies east of Greenwich and prints as +0530.
    ScopedTimeZone india("IST-5:30");
    EXPECT_EQ(format(u"%z %Z"), u"+0530 IST");
    ScopedTimeZone newYork("EST5EDT,M3.2.0/2,M11.1.0/2");
    std::tm summer = sampleTime();
    summer.tm_isdst = 1;
    EXPECT_EQ(format(u"%z %Z", summer), u"-0400 EDT");
    EXPECT_EQ(format(u"%z %Z"), u"-0500 EST");
}

TEST_F(WideTimeFormat, InvalidArgumentsGoToTheHandlerAndGiveTheEmptyText) {
    std::tm badMonth = sampleTime();
    badMonth.tm_mon = 12;
    const std::vector<std::pair<const char16_t*, std::tm>> cases = {
        {u"%Q", sampleTime()},
        {u"trailing %", sampleTime()},
        {u"%b", badMonth},
    };
    for (const auto& [pattern, fields] : cases) {
        SCOPED_TRACE("format " + narrow(pattern));
        gHandlerCalls = 0;
        EXPECT_EQ(format(pattern, fields), u"");
        EXPECT_EQ(gHandlerCalls, 1);
    }
    // A field out of range matters only to the conversions that read it.
    EXPECT_EQ(format(u"%Y", badMonth), u"2024");

    // The result must fit with its terminator.
    gHandlerCalls = 0;
    // "2024-03" has 7 characters and needs 8 with the terminator.
    EXPECT_EQ(format(u"%Y-%m", sampleTime(), 8), u"2024-03");
    EXPECT_EQ(format(u"%Y-%m", sampleTime(), 7), u"");
    EXPECT_EQ(gHandlerCalls, 1);
    const std::tm t = sampleTime();
    EXPECT_EQ(win::wcsftime(nullptr, 10, u"%Y", &t), 0u);
    EXPECT_EQ(gHandlerCalls, 2);
}

// A plain TEST, not the fixture, so no counting handler is installed. EXPECT_DEATH runs the call
// in a child process and matches its error output.
TEST(WideTimeFormatDeathTest, WithoutAHandlerTheProcessEnds) {
    const std::tm t = sampleTime();
    win::WCHAR buffer[10];
    EXPECT_DEATH(win::wcsftime(buffer, 10, u"%Q", &t), "Invalid parameter");
}
