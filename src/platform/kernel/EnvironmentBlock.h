// Environment blocks as the user-environment service makes them: UTF-16
// "NAME=value" entries, each ending in a NUL, the block ending in one more
// NUL, sorted by name without regard to case.
//
// The block holds the machine's variables (ALLUSERSPROFILE, ComputerName,
// PATH, ProgramData, SystemDrive, SystemRoot, windir); with inherit the
// calling process's variables are added over them; with a token (TOKEN_QUERY
// access) the variables of the token's user come last: USERNAME, USERDOMAIN,
// USERPROFILE (C:\Users\<name>; SYSTEM's under C:\Windows\system32\config),
// HOMEDRIVE, HOMEPATH, APPDATA, LOCALAPPDATA, TEMP and TMP. A token handle
// that is not one fails with ERROR_INVALID_HANDLE, a user the machine does
// not know with ERROR_NONE_MAPPED; a failure gives no block, so a caller
// never passes on its own environment in place of another user's.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

namespace win {

KELVO_API BOOL CreateEnvironmentBlock(LPVOID* environment, HANDLE token, BOOL inherit) noexcept;
KELVO_API BOOL DestroyEnvironmentBlock(LPVOID environment) noexcept;

// The "NAME=value" entries of a block (UTF-16 when unicode, else in the ANSI
// code page); entries whose name is empty (Windows' "=C:=C:\..." ones) are
// left out, as Linux has no use for them.
std::vector<std::string> environmentEntriesOf(const void* block, bool unicode);

} // namespace win
