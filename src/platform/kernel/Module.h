// Module file names. The stand-in knows one module so far, the executable of
// the calling process (the null module handle); its name is given in the
// library's path form by WindowsPath (/usr/bin/app answers Z:\usr\bin\app).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// Writes the module's full file name and a terminating NUL into fileName
// (size characters) and returns the characters written, NUL excluded. When
// the name does not fit it is cut to size - 1 characters and the NUL, the
// result is size and the last error ERROR_INSUFFICIENT_BUFFER. A module the
// stand-in does not know gives 0 and ERROR_MOD_NOT_FOUND; a null buffer with a
// size above 0 gives 0 and ERROR_INVALID_PARAMETER. Success leaves the last
// error as it was.
KELVO_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

} // namespace win
