// Test helpers for time: run code under a chosen TZ rule, including rules built
// around today so that daylight time is or is not in effect now.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace corvane::testing {

// Sets TZ for its lifetime and puts back what was there.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const std::string& rule) {
        if (const char* old = std::getenv("TZ")) {
            previous_ = old;
        }
        ::setenv("TZ", rule.c_str(), 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) {
            ::setenv("TZ", previous_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// A POSIX rule for a zone `standard` (e.g. "EST5") with daylight time "DST"
// that is in effect now (daylightNow) or not, one hour ahead of standard time.
// The daylight period is a few days around today, or a few days well after it.
inline std::string ruleWithDaylightAroundToday(const std::string& standard, bool daylightNow) {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    const int today = utc.tm_yday; // zero-based, as the rule's "n" days
    const int start = ((daylightNow ? today - 3 : today + 20) + 365) % 365;
    const int end = ((daylightNow ? today + 3 : today + 40) + 365) % 365;
    return standard + "DST," + std::to_string(start) + "/0," + std::to_string(end) + "/0";
}

} // namespace corvane::testing
