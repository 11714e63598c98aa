// The time-zone query of the stand-in in its Windows form, computed from the
// process's Linux time-zone rules (TZ, else the system zone) for the current
// year: Bias is minutes west of UTC in standard time, the daylight bias the
// minutes added while daylight time is in effect, and the two dates are the
// local wall-clock moments of the changes in the "n-th weekday of the month"
// form (wYear 0, wDay 1 to 5, 5 meaning the last).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;     // 1 = January
    WORD wDayOfWeek; // 0 = Sunday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

struct TIME_ZONE_INFORMATION {
    LONG Bias;
    WCHAR StandardName[32];
    SYSTEMTIME StandardDate;
    LONG StandardBias;
    WCHAR DaylightName[32];
    SYSTEMTIME DaylightDate;
    LONG DaylightBias;
};

inline constexpr DWORD TIME_ZONE_ID_UNKNOWN = 0; // the zone has no daylight time
inline constexpr DWORD TIME_ZONE_ID_STANDARD = 1;
inline constexpr DWORD TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr DWORD TIME_ZONE_ID_INVALID = 0xFFFFFFFF;

// Fills the structure and answers which time is in effect now;
// TIME_ZONE_ID_INVALID with ERROR_INVALID_PARAMETER for a null pointer.
KELVO_API DWORD GetTimeZoneInformation(TIME_ZONE_INFORMATION* information) noexcept;

} // namespace win
