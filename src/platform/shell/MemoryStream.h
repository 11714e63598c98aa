// The shell's memory stream (SHCreateMemStream): a read-write IStream over a
// private copy of the caller's bytes, independent of them once made.
#pragma once

#include "CorvaneExport.h"
#include "platform/com/Stream.h"

namespace win {

// A stream positioned at the start of a copy of count bytes (no bytes when
// bytes is null). Null when memory runs out, the last-error value then
// ERROR_NOT_ENOUGH_MEMORY. Unlike CreateStreamOnHGlobal's streams it gives
// no global block: GetHGlobalFromStream fails on it.
KELVO_API IStream* SHCreateMemStream(const BYTE* bytes, UINT count) noexcept;

} // namespace win
