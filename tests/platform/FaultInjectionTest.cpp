#include "platform/machine/FaultInjection.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Probe used throughout: it returns 3, one byte per ASCII letter, when the call works and 0 when a
// failure is injected. The explicit length of 3 keeps the terminator out of the count.
int narrowAbc() {
    char bytes[4];
    return win::WideCharToMultiByte(win::CP_UTF8, 0, u"abc", 3, bytes, 4, nullptr, nullptr);
}

TEST(FaultInjection, TheArmedCallsFailWithTheArmedErrorThenCallsWorkAgain) {
    {
        const win::machine::ScopedFailure failure("WideCharToMultiByte", win::ERROR_ACCESS_DENIED,
                                                  2);
        for (int call = 0; call < 2; ++call) {
            // Reset on each pass so that the second call has to set the error itself.
            win::SetLastError(0);
            EXPECT_EQ(narrowAbc(), 0) << "call " << call;
            EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED) << "call " << call;
        }
        // The scope is still open here, so the call works because both armed failures are used up.
        EXPECT_EQ(narrowAbc(), 3);
    }
    const win::machine::ScopedFailure unused("WideCharToMultiByte", win::ERROR_ACCESS_DENIED);
    win::machine::disarmAllFaults();
    EXPECT_EQ(narrowAbc(), 3);
}

TEST(FaultInjection, OnlyTheNamedFunctionFails) {
    const win::machine::ScopedFailure failure("MultiByteToWideChar", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(narrowAbc(), 3);
    char16_t units[4];
    // The failure is still waiting after the narrowing call, which must not have consumed it.
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, "abc", 3, units, 4), 0);
}

TEST(FaultInjection, EndingTheScopeDisarmsAnUnusedFailure) {
    { const win::machine::ScopedFailure failure("WideCharToMultiByte", win::ERROR_ACCESS_DENIED); }
    EXPECT_EQ(narrowAbc(), 3);
}

} // namespace

namespace {

TEST(FaultInjection, ArmingAFunctionTheStandInDoesNotKnowIsRefused) {
    // The name differs from the real one only in a small b, so names are matched exactly,
    // including case.
    EXPECT_THROW(win::machine::failNextCalls("WideCharToMultibyte", win::ERROR_ACCESS_DENIED),
                 std::invalid_argument);
    // An error of 0 is refused because takeInjectedFailure returns 0 to mean that nothing is
    // armed.
    EXPECT_THROW(win::machine::failNextCalls("WideCharToMultiByte", 0), std::invalid_argument);
    EXPECT_EQ(narrowAbc(), 3);
}

TEST(FaultInjection, EveryFaultPointKnowsItsWindowsName) {
    EXPECT_EQ(win::machine::faultPointName(win::machine::FaultPoint::HeapAlloc), "HeapAlloc");
    EXPECT_EQ(win::machine::faultPointName(win::machine::FaultPoint::GetNameInfoW), "GetNameInfoW");
}

TEST(FaultInjection, ConcurrentCallersUseUpExactlyTheArmedCount) {
    // Four threads make 4 * 500 = 2000 calls for 1000 failures, so they compete for the last ones.
    // A failure handed out twice or lost would change the total.
    constexpr unsigned kArmed = 1000;
    const win::machine::ScopedFailure failure("HeapAlloc", win::ERROR_NOT_ENOUGH_MEMORY, kArmed);
    std::atomic<unsigned> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&failed] {
            for (int call = 0; call < 500; ++call) {
                if (win::machine::takeInjectedFailure(win::machine::FaultPoint::HeapAlloc) != 0) {
                    failed.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failed.load(), kArmed);
    EXPECT_EQ(win::machine::takeInjectedFailure(win::machine::FaultPoint::HeapAlloc), 0u);
}

} // namespace
