// Waits on kernel objects: mutexes, events, processes and the primary threads
// of processes, in any mix. A wait sleeps (on the shared objects' futex, or on
// the processes' pidfds) until an object it waits for changes or its time
// ends; it never spins. While a mutex it waits for is held by a thread of
// another task, or while it waits for a process together with shared objects,
// it sleeps at most 10 ms at a time to see whether that holder died or that
// process ended.
//
// WaitForMultipleObjects waits for one (the lowest index of those signalled
// wins) or for all (taken together, atomically); the shared objects of one
// wait must belong to one machine folder (else ERROR_INVALID_PARAMETER).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinError.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

KELVO_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) noexcept;
KELVO_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                       DWORD milliseconds) noexcept;

} // namespace win
