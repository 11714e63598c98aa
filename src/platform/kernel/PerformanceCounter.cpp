/*
 * Derives a 10 MHz counter and a millisecond tick count from one nanosecond reading, so both
 * follow the same clock, whether held or running.
 */
#include "platform/kernel/PerformanceCounter.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/PerformanceClock.h"

#include <time.h>

namespace win {
namespace {

constexpr std::int64_t kFrequency = 10'000'000;
// 1,000,000,000 / 10,000,000 = 100 ns per count.
constexpr std::int64_t kNanosecondsPerCount = 1'000'000'000 / kFrequency;

std::int64_t nowNanoseconds() noexcept {
    // A held value replaces the system clock and is taken as nanoseconds.
    if (const auto held = machine::heldPerformanceClock()) {
        return *held;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

} // namespace

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) noexcept {
    if (frequency == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = kFrequency;
    return TRUE;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) noexcept {
    if (count == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Division drops the partial count: 1,234,567 ns gives 12,345.
    count->QuadPart = nowNanoseconds() / kNanosecondsPerCount;
    return TRUE;
}

std::uint64_t GetTickCount64() noexcept {
    return static_cast<std::uint64_t>(nowNanoseconds() / 1'000'000);
}

} // namespace win
