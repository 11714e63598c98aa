// The system's message texts: FormatMessageW over the stand-in's table of the
// Windows error and HRESULT texts, in the wording of an en-US Windows. Buffers
// allocated for the caller (FORMAT_MESSAGE_ALLOCATE_BUFFER) are released with
// LocalFree or HeapFree(GetProcessHeap(), 0, ...).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/resources/ResourceTypes.h" // LANG_NEUTRAL

#include <cstdarg>

namespace win {

inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;
inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;

inline constexpr DWORD LANG_USER_DEFAULT = 0x0400;
inline constexpr DWORD LANG_SYSTEM_DEFAULT = 0x0800;
inline constexpr DWORD LANG_EN_US = 0x0409;

// FORMAT_MESSAGE_FROM_SYSTEM: the stand-in has no message tables of its own
// modules (FORMAT_MESSAGE_FROM_HMODULE fails with ERROR_INVALID_PARAMETER). The
// system texts hold no inserts, so arguments are never read.
//
// FORMAT_MESSAGE_FROM_STRING: source is the caller's message text, whose inserts
// are taken from arguments as MessageInserts.h describes.
//
// The width (low byte of flags): 0 gives the text as the table stores it, ending
// in "\r\n"; FORMAT_MESSAGE_MAX_WIDTH_MASK turns each line break into one blank,
// so the text is one line ending in a blank. Other widths (line wrapping) fail
// with ERROR_INVALID_PARAMETER.
//
// Languages: neutral, the user's or system's default, or en-US; any other fails
// with ERROR_RESOURCE_LANG_NOT_FOUND. A code without a text fails with
// ERROR_MR_MID_NOT_FOUND. An HRESULT of facility 7 (HRESULT_FROM_WIN32) has the
// text of its Windows error code.
//
// With FORMAT_MESSAGE_ALLOCATE_BUFFER, buffer is really a WCHAR** that receives a
// LocalAlloc block of at least size characters; otherwise buffer holds size
// characters and a text that does not fit fails with ERROR_INSUFFICIENT_BUFFER.
// Returns the number of characters stored, terminating zero excluded.
KELVO_API DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                               LPWSTR buffer, DWORD size, std::va_list* arguments);

} // namespace win
