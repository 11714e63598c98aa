// The order of two FILETIME values, as CompareFileTime answers it.
#pragma once

#include "CorvaneExport.h"
#include "platform/kernel/FileTypes.h"

namespace win {

// -1 when first is earlier, 0 when equal, 1 when later; the two halves form
// one unsigned 64-bit count. A null argument compares as earlier than any time.
KELVO_API LONG CompareFileTime(const FILETIME* first, const FILETIME* second) noexcept;

} // namespace win
