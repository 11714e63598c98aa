// Code-page conversion of the stand-in: UTF-8 (65001) and the ANSI code page of
// the emulated machine (Windows-1252, default character '?'), with the calling
// contract of Windows that the library relies on:
//   - an output count of 0 asks for the required size (no output is written);
//   - a count of -1 takes the input up to and including its terminating zero;
//   - a buffer that is too small fails with ERROR_INSUFFICIENT_BUFFER;
//   - MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS make malformed input fail with
//     ERROR_NO_UNICODE_TRANSLATION; without them each maximal malformed subpart
//     becomes one U+FFFD (UTF-8) or the default character (Windows-1252).
// Failures return 0 and set the thread's last-error value; success leaves it.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;
// The code page CP_ACP stands for on the emulated machine.
inline constexpr UINT kAnsiCodePage = 1252;

inline constexpr DWORD MB_PRECOMPOSED = 0x00000001;
inline constexpr DWORD MB_COMPOSITE = 0x00000002;
inline constexpr DWORD MB_USEGLYPHCHARS = 0x00000004;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;

inline constexpr DWORD WC_DISCARDNS = 0x00000010;
inline constexpr DWORD WC_SEPCHARS = 0x00000020;
inline constexpr DWORD WC_DEFAULTCHAR = 0x00000040;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
inline constexpr DWORD WC_COMPOSITECHECK = 0x00000200;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// Flags accepted: UTF-8 takes 0 or MB_ERR_INVALID_CHARS; Windows-1252 also takes
// MB_PRECOMPOSED (every character of that code page is precomposed already).
// Other flags fail with ERROR_INVALID_FLAGS, other code pages with
// ERROR_INVALID_PARAMETER.
KELVO_API int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                                  LPWSTR wide, int wideCount);

// Flags accepted: UTF-8 takes 0 or WC_ERR_INVALID_CHARS and no default character
// arguments (ERROR_INVALID_PARAMETER otherwise). Windows-1252 takes 0 or
// WC_NO_BEST_FIT_CHARS: a character outside the code page always becomes the
// default character (defaultChar[0], else '?') and sets *usedDefaultChar; no
// best-fit look-alike is chosen.
KELVO_API int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount,
                                  LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                                  LPBOOL usedDefaultChar);

} // namespace win
