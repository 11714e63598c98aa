/*
 * Reads raw counts and turns counts into milliseconds or microseconds. ReadCount has its source
 * chosen on first use, while the conversions get their divisor separately from Frequency. Both
 * choices are published in the same way: the value is stored first and its flag last, so a thread
 * that sees the flag set also sees the value.
 */
#include "diagnostics/PerformanceTimerSource.h"

#include "platform/WinTypes.h"
#include "platform/kernel/PerformanceCounter.h"

#include <atomic>
#include <limits>
#include <mutex>

namespace {

constexpr std::int64_t kTickFrequency = 1000;
constexpr std::int64_t kMultiplyMillisecondsBelow = std::numeric_limits<std::int64_t>::max() / 1000;
constexpr std::int64_t kMultiplyMicrosecondsBelow =
    std::numeric_limits<std::int64_t>::max() / 1000000;

// Constant initialisation makes these usable while other static objects are being built, such as
// gUtilitiesDllPerformanceScopes, whose constructor calls ReadCount. The mutex is not recursive,
// so code holding it must not call ChooseSource or Frequency.
constinit std::mutex choiceLock;
constinit std::atomic<bool> sourceChosen{false};
constinit std::atomic<bool> usesCounter{false};
constinit std::atomic<bool> frequencyFixed{false};
constinit std::atomic<std::int64_t> frequency{kTickFrequency};

} // namespace

void PerformanceTimerSource::ChooseSource() noexcept {
    if (sourceChosen.load(std::memory_order_acquire)) {
        return;
    }
    const std::lock_guard<std::mutex> hold(choiceLock);
    if (!sourceChosen.load(std::memory_order_relaxed)) {
        win::LARGE_INTEGER reported{};
        usesCounter.store(win::QueryPerformanceFrequency(&reported) != win::FALSE,
                          std::memory_order_relaxed);
        sourceChosen.store(true, std::memory_order_release);
    }
}

bool PerformanceTimerSource::UsesPerformanceCounter() noexcept {
    ChooseSource();
    return usesCounter.load(std::memory_order_relaxed);
}

std::int64_t PerformanceTimerSource::ReadCount() noexcept {
    if (UsesPerformanceCounter()) {
        win::LARGE_INTEGER count{};
        win::QueryPerformanceCounter(&count);
        return count.QuadPart;
    }
    return static_cast<std::int64_t>(win::GetTickCount64());
}

std::int64_t PerformanceTimerSource::Frequency() noexcept {
    if (!frequencyFixed.load(std::memory_order_acquire)) {
        const std::lock_guard<std::mutex> hold(choiceLock);
        if (!frequencyFixed.load(std::memory_order_relaxed)) {
            win::LARGE_INTEGER reported{};
            // A zero frequency is refused because the conversions divide by it; 1000 then stays,
            // which fits the milliseconds of GetTickCount64.
            if (win::QueryPerformanceFrequency(&reported) != win::FALSE && reported.QuadPart != 0) {
                frequency.store(reported.QuadPart, std::memory_order_relaxed);
            }
            frequencyFixed.store(true, std::memory_order_release);
        }
    }
    return frequency.load(std::memory_order_relaxed);
}

double PerformanceTimerSource::MillisecondsOf(std::int64_t count) noexcept {
    const auto f = static_cast<double>(Frequency());
    if (count >= kMultiplyMillisecondsBelow || count <= -kMultiplyMillisecondsBelow) {
        return static_cast<double>(count) / f * 1000.0;
    }
    // At 10000000 counts per second, 25000 counts give 25000000 / 10000000 = 2.5 ms.
    return static_cast<double>(count * 1000) / f;
}

double PerformanceTimerSource::ElapsedMicroseconds(std::int64_t start, std::int64_t end) noexcept {
    const std::int64_t difference = end - start;
    const auto f = static_cast<double>(Frequency());
    if (difference >= kMultiplyMicrosecondsBelow || difference <= -kMultiplyMicrosecondsBelow) {
        return static_cast<double>(difference) / f * 1000000.0;
    }
    // With start 100, end 350 and 10000000 counts per second, this is 250000000 / 10000000 = 25
    // microseconds; an end before the start gives a negative result.
    return static_cast<double>(difference * 1000000) / f;
}
