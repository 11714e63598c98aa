// Test support for the folder suites: file times set and read through the
// stand-in, and the days and hours they are counted in.
#pragma once

#include "platform/kernel/FileTime.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/SystemTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace corvane::testing {

// File times count units of 100 nanoseconds, so an hour is 3,600 seconds times 10,000,000 ticks.
inline constexpr std::int64_t kTicksPerHour = 36'000'000'000;
inline constexpr std::int64_t kTicksPerDay = 24 * kTicksPerHour;

inline std::int64_t realNowTicks() {
    win::FILETIME now{};
    win::GetSystemTimeAsFileTime(&now);
    return win::FileTime::ticks(now);
}

// The ASSERT leaves this function only: when the open fails the test is marked as failed, but the
// caller carries on.
inline void setLastWriteTicks(const std::u16string& path, std::int64_t ticks) {
    // Backup semantics let the same call open a folder as well as a file. The right to write
    // attributes is enough for changing times.
    const win::HANDLE file =
        win::CreateFileW(path.c_str(), win::FILE_WRITE_ATTRIBUTES,
                         win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                         nullptr, win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
    const win::FILETIME time = win::FileTime::fromTicks(ticks);
    // The two null pointers leave the creation and last access times as they are.
    EXPECT_TRUE(win::SetFileTime(file, nullptr, nullptr, &time));
    win::CloseHandle(file);
}

// When the query fails, the zeroed data gives 0 ticks along with the recorded failure.
inline std::int64_t lastWriteTicks(const std::u16string& path) {
    win::WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_TRUE(win::GetFileAttributesExW(path.c_str(), win::GetFileExInfoStandard, &data));
    return win::FileTime::ticks(data.ftLastWriteTime);
}

} // namespace corvane::testing
