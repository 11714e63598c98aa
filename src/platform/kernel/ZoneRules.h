// ZoneRules: the one way the stand-in reads the process's Linux time-zone rules
// (TZ). glibc keeps the rules in process-wide state that tzset replaces; all
// readers here go through one lock, so a change of TZ is picked up between two
// reads and never during one. The lock is constant initialised and cannot fail,
// so the noexcept time functions may take it.
#pragma once

#include "platform/kernel/NonFailingLock.h"

#include <ctime>

namespace win {

class ZoneRules {
public:
    // Held around every read of the rules; the rules are refreshed from TZ when
    // the hold begins.
    class Hold {
    public:
        Hold() noexcept;
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

    // Each needs a Hold; the local breakdown and maker use the rules read then.
    static bool localBreakdown(std::time_t instant, std::tm& local) noexcept;
    static std::time_t localMake(std::tm& local) noexcept;

private:
    static NonFailingLock lock_;
};

} // namespace win
