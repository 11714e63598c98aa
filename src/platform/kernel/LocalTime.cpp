/*
 * Reads the system time as a FILETIME, moves it to the Unix epoch and lets the C library split it
 * into local calendar fields.
 */
#include "platform/kernel/LocalTime.h"

#include "platform/kernel/FileTypes.h"
#include "platform/kernel/SystemTime.h"

#include <time.h>

#include <cstdint>

namespace win {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;
// FILETIME ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

} // namespace

void GetLocalTime(SYSTEMTIME* time) noexcept {
    if (time == nullptr) {
        return;
    }
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    // The two 32-bit halves are joined unsigned, then made signed so that the epoch can be
    // subtracted.
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) |
                                  now.dwLowDateTime) -
        kUnixEpochTicks;
    const time_t seconds = static_cast<time_t>(ticks / kTicksPerSecond);
    tm local{};
    ::localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    // The ticks left over within the second, cut to whole milliseconds: 1,234,567 gives 123.
    time->wMilliseconds = static_cast<WORD>(ticks % kTicksPerSecond / 10'000);
}

} // namespace win
