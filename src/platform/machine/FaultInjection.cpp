#include "platform/machine/FaultInjection.h"

#include "platform/kernel/LastError.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>

namespace win::machine {
namespace {

constexpr std::string_view kFaultPointNames[] = {
#define CORVANE_FAULT_POINT(name) #name,
#include "platform/machine/FaultPoints.inc"
#undef CORVANE_FAULT_POINT
};
constexpr std::size_t kFaultPointCount = std::size(kFaultPointNames);

// One word per fault point: the armed error in the high half, the calls left
// to fail in the low half, so arming and taking are single atomic steps.
constexpr std::uint64_t packArmed(DWORD error, unsigned count) noexcept {
    return (std::uint64_t{error} << 32) | count;
}

constinit std::array<std::atomic<std::uint64_t>, kFaultPointCount> gArmed{};
// Counts the armed fault points, so that the common unarmed check reads one word.
constinit std::atomic<unsigned> gArmedPoints{0};

FaultPoint faultPointNamed(std::string_view function) {
    for (std::size_t index = 0; index < kFaultPointCount; ++index) {
        if (kFaultPointNames[index] == function) {
            return static_cast<FaultPoint>(index);
        }
    }
    throw std::invalid_argument("the stand-in has no fault point named \"" + std::string(function) +
                                "\"");
}

std::atomic<std::uint64_t>& armedWord(FaultPoint point) noexcept {
    return gArmed[static_cast<std::size_t>(point)];
}

// Replaces the word of a point and keeps the count of armed points in step.
void storeArmed(FaultPoint point, std::uint64_t word) noexcept {
    const std::uint64_t previous = armedWord(point).exchange(word, std::memory_order_acq_rel);
    const bool wasArmed = (previous & 0xFFFFFFFFu) != 0;
    const bool isArmed = (word & 0xFFFFFFFFu) != 0;
    if (isArmed && !wasArmed) {
        gArmedPoints.fetch_add(1, std::memory_order_acq_rel);
    } else if (wasArmed && !isArmed) {
        gArmedPoints.fetch_sub(1, std::memory_order_acq_rel);
    }
}

} // namespace

std::string_view faultPointName(FaultPoint point) noexcept {
    const auto index = static_cast<std::size_t>(point);
    return index < kFaultPointCount ? kFaultPointNames[index] : std::string_view();
}

void failNextCalls(FaultPoint point, DWORD error, unsigned count) {
    if (count > 0 && error == 0) {
        throw std::invalid_argument("a failure of \"" + std::string(faultPointName(point)) +
                                    "\" needs a non-zero error code");
    }
    storeArmed(point, count == 0 ? 0 : packArmed(error, count));
}

void failNextCalls(std::string_view function, DWORD error, unsigned count) {
    failNextCalls(faultPointNamed(function), error, count);
}

void disarmAllFaults() noexcept {
    for (std::size_t index = 0; index < kFaultPointCount; ++index) {
        storeArmed(static_cast<FaultPoint>(index), 0);
    }
}

DWORD takeInjectedFailure(FaultPoint point) noexcept {
    if (gArmedPoints.load(std::memory_order_acquire) == 0) {
        return 0;
    }
    std::atomic<std::uint64_t>& word = armedWord(point);
    std::uint64_t armed = word.load(std::memory_order_acquire);
    while ((armed & 0xFFFFFFFFu) != 0) {
        // Taking the last armed call clears the whole word, so the point counts
        // as disarmed in the same step.
        const std::uint64_t left = (armed & 0xFFFFFFFFu) == 1 ? 0 : armed - 1;
        if (word.compare_exchange_weak(armed, left, std::memory_order_acq_rel)) {
            if (left == 0) {
                gArmedPoints.fetch_sub(1, std::memory_order_acq_rel);
            }
            return static_cast<DWORD>(armed >> 32);
        }
    }
    return 0;
}

bool failsByInjection(FaultPoint point) noexcept {
    const DWORD error = takeInjectedFailure(point);
    if (error == 0) {
        return false;
    }
    SetLastError(error);
    return true;
}

} // namespace win::machine
