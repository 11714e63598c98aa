/*
 * Checks that the last error belongs to one thread: a new thread reads 0, not its creator's 1234.
 */
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <thread>

TEST(LastError, IsPerThreadAndStartsAtZero) {
    win::SetLastError(1234);
    win::DWORD seenByOtherThread = 99;
    std::thread([&] { seenByOtherThread = win::GetLastError(); }).join();
    EXPECT_EQ(seenByOtherThread, 0u);
    EXPECT_EQ(win::GetLastError(), 1234u);
}
