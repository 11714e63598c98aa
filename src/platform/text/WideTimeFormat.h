// The Windows runtime's wide strftime over UTF-16 text, with the conversions
// and the "#" flag of the Windows runtime and the names and date pictures of the
// runtime's LC_TIME locale (see CrtLocale.h). A format it does not know, a field
// out of range for its conversion or a result that does not fit goes to the
// invalid-parameter handler; when that returns, the result is 0 and the buffer
// holds the empty text.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <ctime>

namespace win {

// Writes at most size units, the terminating NUL included, and returns the
// units written without it.
KELVO_API std::size_t wcsftime(WCHAR* buffer, std::size_t size, const WCHAR* format,
                               const std::tm* time) noexcept;

} // namespace win
