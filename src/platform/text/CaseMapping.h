// LCMapStringEx for the one mapping the library asks of it: lower case
// (LCMAP_LOWERCASE) by the Unicode simple mapping, one UTF-16 unit for one,
// in the invariant locale or the user's (they agree for every mapping here).
// Characters outside the BMP and unpaired surrogates stay as they are.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

inline constexpr DWORD LCMAP_LOWERCASE = 0x00000100;

// The Windows calling contract: a source count of -1 takes the text up to and
// including its terminator; a destination count of 0 asks for the units
// needed; a destination too small fails with ERROR_INSUFFICIENT_BUFFER. The
// answer counts the units written (or needed). A source count of 0 or below
// -1, a null source, a destination that partly overlaps the source (the same
// buffer is allowed) or any of the
// last three arguments set fail with ERROR_INVALID_PARAMETER; a locale other
// than the invariant one (u"") or the user's (null) fails with
// ERROR_INVALID_PARAMETER; other flags with ERROR_INVALID_FLAGS.
KELVO_API int LCMapStringEx(LPCWSTR localeName, DWORD mapFlags, LPCWSTR source, int sourceCount,
                            LPWSTR destination, int destinationCount, LPVOID versionInformation,
                            LPVOID reserved, std::intptr_t sortHandle) noexcept;

} // namespace win
