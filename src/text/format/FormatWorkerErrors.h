// The format engine's own faults: a surplus argument, a missing argument, a
// text under "%d" and a null format. They are raised directly (last-error
// value 0, category KC_UTILDLL alone, no exception facility) with messages
// joined from texts, never formatted by the engine itself. The thread's
// last-error value leaves each of them as it came in.
#pragma once

#include "CorvaneExport.h"

#include <string_view>

namespace InternalKelvoCP {

// formatTail: the format from the first byte not yet copied to its end.
[[noreturn]] KELVO_API void throwExtraFormatArgument(std::string_view formatTail);
[[noreturn]] KELVO_API void throwMissingFormatArgument(std::string_view formatTail);
[[noreturn]] KELVO_API void throwNonIntegralFormatArgument(char conversion);
[[noreturn]] KELVO_API void throwNullFormat();

} // namespace InternalKelvoCP
