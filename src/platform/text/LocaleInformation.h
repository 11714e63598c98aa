// Locale facts of the stand-in: GetLocaleInfoEx and the user's default locale
// name, answered from the emulated machine's user locale (en-US unless changed)
// and a built-in table of the locales the machine knows, never from the Linux
// process's C locale.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

using LCTYPE = DWORD;
using LCID = DWORD;

inline constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
inline constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
inline constexpr LCID LOCALE_INVARIANT = 0x007F;

inline constexpr LPCWSTR LOCALE_NAME_USER_DEFAULT = nullptr;
inline constexpr LPCWSTR LOCALE_NAME_INVARIANT = u"";
inline constexpr int LOCALE_NAME_MAX_LENGTH = 85;

inline constexpr LCTYPE LOCALE_ICOUNTRY = 0x00000005;
inline constexpr LCTYPE LOCALE_IMEASURE = 0x0000000D;
inline constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;
inline constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;
inline constexpr LCTYPE LOCALE_SSHORTDATE = 0x0000001F;
inline constexpr LCTYPE LOCALE_SLONGDATE = 0x00000020;
inline constexpr LCTYPE LOCALE_S1159 = 0x00000028;
inline constexpr LCTYPE LOCALE_S2359 = 0x00000029;
inline constexpr LCTYPE LOCALE_SDAYNAME1 = 0x0000002A; // Monday; ...7 is Sunday
inline constexpr LCTYPE LOCALE_SABBREVDAYNAME1 = 0x00000031;
inline constexpr LCTYPE LOCALE_SMONTHNAME1 = 0x00000038; // January; ...12 is December
inline constexpr LCTYPE LOCALE_SABBREVMONTHNAME1 = 0x00000044;
inline constexpr LCTYPE LOCALE_SNEGATIVESIGN = 0x00000051;
inline constexpr LCTYPE LOCALE_SNAME = 0x0000005C;
inline constexpr LCTYPE LOCALE_SENGLISHLANGUAGENAME = 0x00001001;
inline constexpr LCTYPE LOCALE_SENGLISHCOUNTRYNAME = 0x00001002;
inline constexpr LCTYPE LOCALE_STIMEFORMAT = 0x00001003;
inline constexpr LCTYPE LOCALE_IDEFAULTANSICODEPAGE = 0x00001004;
inline constexpr LCTYPE LOCALE_NOUSEROVERRIDE = 0x80000000;

// Copies the fact with its NUL into data and returns the units written, NUL
// included. cchData 0 asks for the size. Fails with 0 and the last error
// ERROR_INVALID_PARAMETER (unknown locale, bad buffer), ERROR_INVALID_FLAGS
// (unknown fact) or ERROR_INSUFFICIENT_BUFFER.
// The user's settings in "Control Panel\\International" ("iCountry",
// "iMeasure") override the user locale's facts unless the type carries
// LOCALE_NOUSEROVERRIDE.
KELVO_API int GetLocaleInfoEx(LPCWSTR localeName, LCTYPE type, LPWSTR data, int cchData) noexcept;
// The same by locale identifier: LOCALE_USER_DEFAULT (with the user's
// overrides), LOCALE_SYSTEM_DEFAULT (en-US), LOCALE_INVARIANT, or a known
// locale's identifier (0x0409, 0x0407); another identifier fails with
// ERROR_INVALID_PARAMETER.
KELVO_API int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int cchData) noexcept;

// The user's default locale name ("en-US") with its NUL; returns the units
// written, or 0 with ERROR_INSUFFICIENT_BUFFER.
KELVO_API int GetUserDefaultLocaleName(LPWSTR name, int cchName) noexcept;

// The user locale is changed through the control interface:
// win::machine::setUserDefaultLocale (platform/machine/MachineLocale.h).

} // namespace win
