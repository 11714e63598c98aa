#include "platform/machine/FaultInjection.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

namespace {

int narrowAbc() {
    char bytes[4];
    return win::WideCharToMultiByte(win::CP_UTF8, 0, u"abc", 3, bytes, 4, nullptr, nullptr);
}

TEST(FaultInjection, TheArmedCallsFailWithTheArmedErrorThenCallsWorkAgain) {
    {
        const win::faults::ScopedFailure failure("WideCharToMultiByte", win::ERROR_ACCESS_DENIED,
                                                 2);
        for (int call = 0; call < 2; ++call) {
            win::SetLastError(0);
            EXPECT_EQ(narrowAbc(), 0) << "call " << call;
            EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED) << "call " << call;
        }
        EXPECT_EQ(narrowAbc(), 3);
    }
    const win::faults::ScopedFailure unused("WideCharToMultiByte", win::ERROR_ACCESS_DENIED);
    win::faults::disarmAll();
    EXPECT_EQ(narrowAbc(), 3);
}

TEST(FaultInjection, OnlyTheNamedFunctionFails) {
    const win::faults::ScopedFailure failure("MultiByteToWideChar", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(narrowAbc(), 3);
    char16_t units[4];
    EXPECT_EQ(win::MultiByteToWideChar(win::CP_UTF8, 0, "abc", 3, units, 4), 0);
}

TEST(FaultInjection, EndingTheScopeDisarmsAnUnusedFailure) {
    { const win::faults::ScopedFailure failure("WideCharToMultiByte", win::ERROR_ACCESS_DENIED); }
    EXPECT_EQ(narrowAbc(), 3);
}

} // namespace
