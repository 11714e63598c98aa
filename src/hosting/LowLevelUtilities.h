// Names and numbers of the current process and thread for the logging path.
// Nothing here reports through the exception or logging facilities; internal
// errors are raised only inside a unit-test scope.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>
#include <string>

namespace LowLevelUtilities {

// The calling thread's id text ("00002c ": six lower-case hex digits and a
// blank), built on the thread's first call and kept for its life. Empty for a
// thread whose id needs more than six digits.
KELVO_API const char* getThisThreadIdAsStringPlusDelimiter();

// The executable's file name without folder and extension, in lower case
// ("printisolationhost" for C:\Windows\System32\PrintIsolationHost.exe).
KELVO_API std::string getCurrentProcessNameForLowLevelUtilities();

// The same cut for a given full path (UTF-8, Windows form).
KELVO_API std::string getProcessNameFromFullPathForLowLevelUtilities(const std::string& fullPath);

KELVO_API std::uint32_t getCurrentProcessIdForLowLevelUtilities();

// Just past the last backslash of path, or path itself when it has none.
KELVO_API const char* getFileNameStartFromAsciiFullPathForLowLevelUtilities(const char* path);

} // namespace LowLevelUtilities
