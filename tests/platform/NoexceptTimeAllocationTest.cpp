// The noexcept time functions of the stand-in allocate nothing once the zone
// rules are read (an allocation there could only end the process). Allocations
// are counted through the sanitizer's allocation hooks, so the count is taken
// in the sanitizer builds only.
#include "platform/ScopedTimeZone.h"
#include "platform/kernel/CrtTime.h"
#include "platform/kernel/TimeZoneInformation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_COUNTS_ALLOCATIONS 1
// Exported by the address and thread sanitizer runtimes (the header that
// declares it does not come with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, std::size_t), void (*freeHook)(const volatile void*));
#endif

using corvane::testing::ScopedTimeZone;

namespace {

#ifdef CORVANE_COUNTS_ALLOCATIONS
thread_local int tAllocations = -1; // -1: this thread is not counted

void countAllocation(const volatile void*, std::size_t) {
    if (tAllocations >= 0) {
        ++tAllocations;
    }
}

void ignoreFree(const volatile void*) {}

int allocationsDuring(const std::function<void()>& body) {
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
    EXPECT_TRUE(installed);
    tAllocations = 0;
    body();
    const int counted = tAllocations;
    tAllocations = -1;
    return counted;
}
#endif

// A rule longer than any short-string buffer, with daylight time.
constexpr const char* kLongRule = "EST5EDT,M3.2.0/2:00:00,M11.1.0/2:00:00";

TEST(NoexceptTimeFunctions, AllocateNothingOnceTheRulesAreRead) {
#ifndef CORVANE_COUNTS_ALLOCATIONS
    GTEST_SKIP() << "allocations are counted in the sanitizer builds";
#else
    ScopedTimeZone zone(kLongRule);
    win::TIME_ZONE_INFORMATION information{};
    const win::time64_t instant = 1720000000; // 2024-07-03
    std::tm fields = *win::_gmtime64(&instant);
    // The first calls read the rules (glibc keeps its own copy of TZ then).
    win::GetTimeZoneInformation(&information);
    win::_localtime64(&instant);

    EXPECT_EQ(allocationsDuring([&] { win::GetTimeZoneInformation(&information); }), 0);
    EXPECT_EQ(allocationsDuring([&] { win::_localtime64(&instant); }), 0);
    EXPECT_EQ(allocationsDuring([&] { win::_gmtime64(&instant); }), 0);
    EXPECT_EQ(allocationsDuring([&] {
                  std::tm copy = fields;
                  win::_mktime64(&copy);
                  copy = fields;
                  win::_mkgmtime64(&copy);
              }),
              0);
    EXPECT_EQ(information.Bias, 300);
#endif
}

} // namespace
