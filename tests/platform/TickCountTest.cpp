// The system tick count: milliseconds since start-up, as the boot clock says.
#include "platform/kernel/TickCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

TEST(TickCount, CountsMillisecondsSinceStartUp) {
    double uptimeSeconds = 0;
    std::ifstream("/proc/uptime") >> uptimeSeconds;
    const auto expected = static_cast<std::uint64_t>(uptimeSeconds * 1000.0);
    const win::DWORD first = win::GetTickCount();
    // /proc/uptime is the same boot clock, to the hundredth of a second.
    EXPECT_NEAR(static_cast<double>(first), static_cast<double>(expected & 0xFFFFFFFFu), 50.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const win::DWORD second = win::GetTickCount();
    EXPECT_GE(static_cast<win::DWORD>(second - first), 20u);
}

} // namespace
