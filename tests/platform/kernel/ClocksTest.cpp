/*
 * Tests the emulated performance counter, the tick count and the local time against clocks the
 * test sets itself. While a held performance clock is in scope, both counters derive from its
 * nanoseconds, so a test can check exact values and move time by hand. The local time test pins
 * the system clock instead and switches the process time zone, which is shared state it must put
 * back.
 */
#include "platform/kernel/LocalTime.h"
#include "platform/kernel/PerformanceCounter.h"
#include "platform/machine/PerformanceClock.h"
#include "platform/machine/SystemClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

TEST(PerformanceCounter, RunsAtTenMegahertzAndFollowsTheHeldClock) {
    win::LARGE_INTEGER frequency{};
    ASSERT_TRUE(win::QueryPerformanceFrequency(&frequency));
    EXPECT_EQ(frequency.QuadPart, 10'000'000);
    EXPECT_FALSE(win::QueryPerformanceFrequency(nullptr));
    EXPECT_FALSE(win::QueryPerformanceCounter(nullptr));

    win::LARGE_INTEGER before{};
    win::LARGE_INTEGER after{};
    win::QueryPerformanceCounter(&before);
    win::QueryPerformanceCounter(&after);
    EXPECT_GE(after.QuadPart, before.QuadPart);

    // 5,000,000,000 ns is 50,000,000 ticks of 100 ns and 5000 ms.
    win::machine::ScopedPerformanceClock held(5'000'000'000);
    win::QueryPerformanceCounter(&before);
    EXPECT_EQ(before.QuadPart, 50'000'000);
    EXPECT_EQ(win::GetTickCount64(), 5000u);
    // 1.5 ms is 15,000 ticks, but the tick count drops the half millisecond and reads 5001.
    win::machine::advanceHeldPerformanceClock(1'500'000);
    win::QueryPerformanceCounter(&after);
    EXPECT_EQ(after.QuadPart - before.QuadPart, 15'000);
    EXPECT_EQ(win::GetTickCount64(), 5001u);
}

TEST(PerformanceCounter, AdvancingAClockThatIsNotHeldDoesNothing) {
    win::machine::advanceHeldPerformanceClock(1'000'000);
    EXPECT_FALSE(win::machine::heldPerformanceClock().has_value());
}

TEST(LocalTime, IsTheSystemClockInTheProcessTimeZone) {
    const char* saved = std::getenv("TZ");
    // Copied before setenv, which may invalidate the text getenv returned. Afterwards the old
    // pointer is only compared with null, to tell an unset variable from an empty one.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);
    ::tzset();
    // 2024-03-07 02:05:03.250 UTC is 21:05:03.250 on the 6th in New York.
    win::machine::ScopedSystemClock clock(1709777103LL * 10'000'000 + 2'500'000 +
                                          116444736000000000LL);
    win::SYSTEMTIME local{};
    win::GetLocalTime(&local);
    EXPECT_EQ(local.wYear, 2024);
    EXPECT_EQ(local.wMonth, 3);
    EXPECT_EQ(local.wDay, 6);
    EXPECT_EQ(local.wDayOfWeek, 3);
    EXPECT_EQ(local.wHour, 21);
    EXPECT_EQ(local.wMinute, 5);
    EXPECT_EQ(local.wSecond, 3);
    EXPECT_EQ(local.wMilliseconds, 250);
    win::GetLocalTime(nullptr);
    if (saved != nullptr) {
        ::setenv("TZ", previous.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

} // namespace
