// Fiber-local storage of the stand-in, one value per thread for each index.
// An index may name a callback that receives a thread's value when that
// thread ends while the value is not null, so per-thread objects can be
// destroyed at thread exit.
//
// Two rules follow the system beneath: the callback does not run for the
// thread that ends the process (its values stay as they are), and FlsFree
// does not hand the values that other threads still hold to the callback;
// after FlsFree no callback of that index runs.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

using PFLS_CALLBACK_FUNCTION = void (*)(void* value);

inline constexpr DWORD FLS_OUT_OF_INDEXES = 0xFFFFFFFFu;

// A new index whose value is null in every thread; FLS_OUT_OF_INDEXES with
// ERROR_NOT_ENOUGH_MEMORY when none is left. Failures of the calls beneath
// report the Windows code of their errno (ErrnoTranslation.h).
KELVO_API DWORD FlsAlloc(PFLS_CALLBACK_FUNCTION callback) noexcept;
// The calling thread's value of the index; null when never set.
KELVO_API LPVOID FlsGetValue(DWORD index) noexcept;
// Sets the calling thread's value; FALSE with ERROR_INVALID_PARAMETER for an
// index that was not allocated, ERROR_NOT_ENOUGH_MEMORY when the value cannot
// be stored.
KELVO_API BOOL FlsSetValue(DWORD index, LPVOID value) noexcept;
KELVO_API BOOL FlsFree(DWORD index) noexcept;

} // namespace win
