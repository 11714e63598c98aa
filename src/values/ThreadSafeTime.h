// The thread-safe time conversions as flat C functions for callers that use
// the library's flat interface. Each runs the runtime conversion under the time
// lock of UtcTime; a null pointer gives 0 without taking the lock.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <ctime>

extern "C" {

// 1 with the nine fields of the UTC (or local) breakdown copied into *out; 0
// when the time is outside the runtime's range.
KELVO_API int C_ThreadSafe_gmtime(const std::int64_t* time, struct tm* out);
KELVO_API int C_ThreadSafe_gmtime64(const std::int64_t* time, struct tm* out);
KELVO_API int C_ThreadSafe_localtime(const std::int64_t* time, struct tm* out);
KELVO_API int C_ThreadSafe_localtime64(const std::int64_t* time, struct tm* out);

// The time value of a local broken-down time, normalised in place; -1 when it
// cannot be represented.
KELVO_API std::int64_t C_ThreadSafe_mktime(struct tm* local);
KELVO_API std::int64_t C_ThreadSafe_mktime64(struct tm* local);
KELVO_API std::int32_t C_ThreadSafe_mktime32(struct tm* local);
}
