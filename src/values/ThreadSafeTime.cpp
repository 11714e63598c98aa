/*
 * Adapts pointer arguments to the references UtcTime takes, with the null checks made before
 * anything is dereferenced. The plain and 64-suffixed names share one helper, so each such pair
 * behaves identically.
 */
#include "values/ThreadSafeTime.h"

#include "values/UtcTime.h"

namespace {

int breakDownUtc(const std::int64_t* time, struct tm* out) {
    if (time == nullptr || out == nullptr) {
        return 0;
    }
    return UtcTime::ThreadSafe_gmtime(*time, *out) ? 1 : 0;
}

int breakDownLocal(const std::int64_t* time, struct tm* out) {
    if (time == nullptr || out == nullptr) {
        return 0;
    }
    return UtcTime::ThreadSafe_localtime(*time, *out) ? 1 : 0;
}

// The 0 for null is also the time value of the epoch, so the result alone cannot tell the two
// apart.
std::int64_t make64(struct tm* local) {
    return local == nullptr ? 0 : UtcTime::ThreadSafe_mktime(*local);
}

} // namespace

extern "C" {

int C_ThreadSafe_gmtime(const std::int64_t* time, struct tm* out) {
    return breakDownUtc(time, out);
}

int C_ThreadSafe_gmtime64(const std::int64_t* time, struct tm* out) {
    return breakDownUtc(time, out);
}

int C_ThreadSafe_localtime(const std::int64_t* time, struct tm* out) {
    return breakDownLocal(time, out);
}

int C_ThreadSafe_localtime64(const std::int64_t* time, struct tm* out) {
    return breakDownLocal(time, out);
}

std::int64_t C_ThreadSafe_mktime(struct tm* local) {
    return make64(local);
}

std::int64_t C_ThreadSafe_mktime64(struct tm* local) {
    return make64(local);
}

// Calls the separate 32-bit conversion instead of narrowing the result of make64.
std::int32_t C_ThreadSafe_mktime32(struct tm* local) {
    return local == nullptr ? 0 : UtcTime::ThreadSafe_mktime32(*local);
}
}
