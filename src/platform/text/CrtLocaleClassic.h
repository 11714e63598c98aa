// Printing through a fixed "C" locale: the library's numbers never take the
// decimal point or digit grouping of the host program's C locale, whatever
// that program chose with setlocale. Only the floating-point conversions need
// this; integers and pointers are rendered without the C runtime.
#pragma once

#include "CorvaneExport.h"

#include <cstdarg>
#include <cstddef>

namespace win {

// vsnprintf and snprintf with the calling thread switched to the "C" locale
// for the call; the thread's own locale is back in force on return.
KELVO_API int classicVsnprintf(char* destination, std::size_t count, const char* format,
                               std::va_list arguments) noexcept;
KELVO_API int classicSnprintf(char* destination, std::size_t count, const char* format,
                              ...) noexcept __attribute__((format(printf, 3, 4)));

} // namespace win
