// Critical sections of the stand-in: recursive locks of one process. The
// owning thread may enter again; it leaves once for every entry.
//
// A CRITICAL_SECTION is plain storage (it can be a constant-initialised
// global); it holds a lock only between InitializeCriticalSection and
// DeleteCriticalSection.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

struct CRITICAL_SECTION {
    alignas(8) unsigned char opaque[48];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

KELVO_API void InitializeCriticalSection(LPCRITICAL_SECTION section) noexcept;
KELVO_API void EnterCriticalSection(LPCRITICAL_SECTION section) noexcept;
KELVO_API void LeaveCriticalSection(LPCRITICAL_SECTION section) noexcept;
KELVO_API void DeleteCriticalSection(LPCRITICAL_SECTION section) noexcept;

} // namespace win
