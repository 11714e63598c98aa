// The system locale of the emulated machine (the locale of programs that are
// not Unicode, chosen once for the whole machine), as
// GetSystemDefaultLocaleName answers it: the locale identifier Windows keeps
// under HKEY_LOCAL_MACHINE "SYSTEM\\CurrentControlSet\\Control\\Nls\\Locale"
// (its default value, eight hexadecimal digits such as "00000407"), named by
// the locale table of LocaleInformation.h; en-US when the value is missing or
// names a locale the machine does not know.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// The system locale's name ("en-US") with its zero; returns the characters
// written, zero included, or 0 with ERROR_INSUFFICIENT_BUFFER (also for a
// null buffer or a size below 1).
KELVO_API int GetSystemDefaultLocaleName(LPWSTR name, int cchName) noexcept;

} // namespace win
