/*
 * Time is the host's steady milliseconds plus an offset while running, or one stored value while
 * held. Switching between the two carries the current reading over, and a switch or an advance
 * wakes the message loops so that they look at the time again.
 */
#include "platform/desktop/DesktopClock.h"

#include "platform/desktop/MessageQueue.h"

#include <atomic>
#include <chrono>

namespace win {
namespace {

constinit std::atomic<bool> gHeld{false};
constinit std::atomic<std::int64_t> gHeldAt{0};
constinit std::atomic<std::int64_t> gOffset{0};

std::int64_t steadyMs() noexcept {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void wakeEveryLoop() noexcept {
    try {
        for (const std::shared_ptr<MessageQueue>& queue : MessageQueue::all()) {
            queue->wake();
        }
    } catch (...) {
        // Without memory for the list the loops see the new time at their next message.
    }
}

} // namespace

std::int64_t DesktopClock::nowMs() noexcept {
    return gHeld.load() ? gHeldAt.load() : steadyMs() + gOffset.load();
}

bool DesktopClock::isHeld() noexcept {
    return gHeld.load();
}

void DesktopClock::hold(bool held) noexcept {
    if (held == gHeld.load()) {
        return;
    }
    if (held) {
        // Stored before the flag, so a reader that sees the clock held finds this reading.
        gHeldAt.store(steadyMs() + gOffset.load());
        gHeld.store(true);
    } else {
        // Let it run on from where it was held.
        gOffset.store(gHeldAt.load() - steadyMs());
        // Held at 5200 with the host at 9000, the offset is -3800 and the clock resumes at 5200.
        gHeld.store(false);
    }
    wakeEveryLoop();
}

void DesktopClock::advance(std::int64_t milliseconds) noexcept {
    if (gHeld.load()) {
        gHeldAt.fetch_add(milliseconds);
    } else {
        gOffset.fetch_add(milliseconds);
    }
    wakeEveryLoop();
}

} // namespace win
