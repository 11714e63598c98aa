// The Windows runtime's 64- and 32-bit time conversions of the stand-in, over
// the Linux time-zone rules of the process (TZ). They keep the Windows ranges,
// which are narrower than glibc's: a time value must lie from 1970-01-01
// 00:00:00 UTC to 3000-12-31 23:59:59 UTC (the 32-bit forms: to 2038-01-18
// 23:59:59 UTC); outside it the breakdowns give null and the makers -1.
//
// Like the Windows runtime, _gmtime64 and _localtime64 return a buffer that
// the next call on the same thread overwrites. The broken-down times carry the
// nine standard fields; glibc's extra fields are zero.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <ctime>

namespace win {

using time64_t = std::int64_t;
using time32_t = std::int32_t;

inline constexpr time64_t kMaxTime64 = 32535215999; // 3000-12-31 23:59:59 UTC
inline constexpr time32_t kMaxTime32 = 2147471999;  // 2038-01-18 23:59:59 UTC

// Seconds since 1970-01-01 00:00:00 UTC; also stored through `out` when not null.
KELVO_API time64_t _time64(time64_t* out) noexcept;

// The UTC and the local breakdown of a time value; null outside the range.
KELVO_API std::tm* _gmtime64(const time64_t* time) noexcept;
KELVO_API std::tm* _localtime64(const time64_t* time) noexcept;

// Local broken-down time to a time value; normalises the fields in place
// (day of week, day of year, daylight flag; tm_isdst < 0 asks the rules). A time
// outside the range gives -1 and leaves the fields as they were.
KELVO_API time64_t _mktime64(std::tm* time) noexcept;
KELVO_API time32_t _mktime32(std::tm* time) noexcept;

// The same for a UTC broken-down time; the daylight flag is ignored and set to 0.
KELVO_API time64_t _mkgmtime64(std::tm* time) noexcept;
KELVO_API time32_t _mkgmtime32(std::tm* time) noexcept;

} // namespace win
