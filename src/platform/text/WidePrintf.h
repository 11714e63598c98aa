// The bounded wide printf of the stand-in (StringCchVPrintfW), in the Windows
// wide dialect: '%s' and '%c' take wide arguments, '%S' and '%C' narrow ones
// (UTF-8 here), 'l' on an integer is 32 bits, I64 and ll are 64 bits, and
// '%p' shows all the pointer's digits in upper case. '%n' is refused.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdarg>
#include <cstddef>

namespace win {

inline constexpr std::size_t STRSAFE_MAX_CCH = 2147483647;
inline constexpr HRESULT STRSAFE_E_INSUFFICIENT_BUFFER = static_cast<HRESULT>(0x8007007Au);
inline constexpr HRESULT STRSAFE_E_INVALID_PARAMETER = static_cast<HRESULT>(0x80070057u);

// Formats into destination, which holds destinationSize units, terminator
// included; the text is always terminated. Returns S_OK, or
// STRSAFE_E_INSUFFICIENT_BUFFER with the text cut to fit, or
// STRSAFE_E_INVALID_PARAMETER for a size of 0 or above STRSAFE_MAX_CCH, a null
// format, or a format that is refused (an unknown conversion, a length that
// does not fit its conversion, %n); a refused format leaves an empty text.
KELVO_API HRESULT StringCchVPrintfW(LPWSTR destination, std::size_t destinationSize, LPCWSTR format,
                                    std::va_list arguments);

} // namespace win
