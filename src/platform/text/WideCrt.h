// The wide-character C runtime of the stand-in: the string and character
// functions of the Windows runtime over 16-bit units (char16_t), which the
// Linux runtime only offers for its 32-bit wchar_t. Texts are NUL-terminated;
// case mapping follows the runtime locale of the stand-in (win::setlocale,
// ASCII only in the "C" locale, as the Windows runtime's does) and white space
// is classified as in the "C" locale, never by the host program's C locale.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstddef>

namespace win {

KELVO_API std::size_t wcslen(const WCHAR* text) noexcept;

// First / last occurrence of ch; searching for NUL finds the terminator.
KELVO_API const WCHAR* wcschr(const WCHAR* text, WCHAR ch) noexcept;
KELVO_API const WCHAR* wcsrchr(const WCHAR* text, WCHAR ch) noexcept;
// First occurrence of needle; an empty needle is found at the start.
KELVO_API const WCHAR* wcsstr(const WCHAR* text, const WCHAR* needle) noexcept;
// Length of the leading run of units that are (spn) or are not (cspn) in set.
KELVO_API std::size_t wcsspn(const WCHAR* text, const WCHAR* set) noexcept;
KELVO_API std::size_t wcscspn(const WCHAR* text, const WCHAR* set) noexcept;

KELVO_API WCHAR towupper(WCHAR ch) noexcept;
KELVO_API WCHAR towlower(WCHAR ch) noexcept;
KELVO_API int iswspace(WCHAR ch) noexcept;

// Compares after mapping both sides to lower case: negative, 0 or positive.
KELVO_API int _wcsicmp(const WCHAR* left, const WCHAR* right) noexcept;
// In place, up to the first NUL; each returns its argument.
KELVO_API WCHAR* _wcsupr(WCHAR* text) noexcept;
KELVO_API WCHAR* _wcslwr(WCHAR* text) noexcept;
KELVO_API WCHAR* _wcsrev(WCHAR* text) noexcept;

// Leading white space, an optional sign, then decimal digits; 0 when there are
// none. A value outside the 32-bit range gives INT32_MAX or INT32_MIN.
KELVO_API int _wtoi(const WCHAR* text) noexcept;

} // namespace win
