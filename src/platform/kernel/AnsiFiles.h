// The 8-bit ("A") forms of the file and folder functions the Cabinet code
// calls. Names are text in the ANSI code page of the emulated machine; each
// function converts them to UTF-16, calls its wide form (Files.h) and converts
// what it answers back, so the rules, paths and errors are the wide form's. A
// name that does not convert fails with ERROR_INVALID_NAME; a character the
// ANSI code page cannot show comes back as its default character '?'.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/SecurityAttributes.h"

namespace win {

// The buffer protocol of GetTempPathW, counted in bytes of the ANSI text.
KELVO_API DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) noexcept;
// As GetTempFileNameW; tempFileName has room for MAX_PATH bytes.
KELVO_API UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique,
                                LPSTR tempFileName) noexcept;
KELVO_API BOOL CreateDirectoryA(LPCSTR pathName, SECURITY_ATTRIBUTES* security) noexcept;
KELVO_API BOOL DeleteFileA(LPCSTR fileName) noexcept;

} // namespace win
