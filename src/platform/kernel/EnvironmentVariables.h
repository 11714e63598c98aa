// GetEnvironmentVariableW over the calling process's Linux environment. Names
// are matched as Windows matches them, without regard to case (an exact match
// wins when the environment holds both spellings); values are read as UTF-8,
// a malformed byte becoming U+FFFD.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;

// size is the buffer's size in characters. Returns the characters stored
// without the terminating zero; when the buffer cannot take the value and its
// zero (or is null), the size needed with the zero, leaving the buffer as it
// was. 0 with ERROR_ENVVAR_NOT_FOUND for a variable that is not set (a null
// or empty name, or one holding "=", names none); 0 with ERROR_SUCCESS for a
// variable set to empty text.
KELVO_API DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) noexcept;

} // namespace win
