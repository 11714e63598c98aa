// The clock of the headless desktop's timers, in milliseconds. It runs with
// the steady clock of the host unless a harness holds it; a held clock moves
// only when the harness advances it, so that a timer's ticks can be taken one
// by one (platform/machine/DesktopControl.h).
#pragma once

#include <cstdint>

namespace win {

class DesktopClock {
public:
    static std::int64_t nowMs() noexcept;
    static bool isHeld() noexcept;
    static void hold(bool held) noexcept;
    // Moves the clock on (held or not) and wakes every waiting message loop.
    static void advance(std::int64_t milliseconds) noexcept;
};

} // namespace win
