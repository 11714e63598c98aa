// Mutexes and events of the stand-in, named or not, shared by every process
// of the emulated machine (SharedObjectSegment.h).
//
// - Names are case-sensitive and share one name space: a name taken by an
//   event cannot name a mutex (ERROR_INVALID_HANDLE). "Local\" names the
//   session's name space, which is the unprefixed one (the machine runs one
//   interactive session); "Global\" names a space of its own. Any other
//   backslash fails with ERROR_PATH_NOT_FOUND, a name longer than 260
//   characters with ERROR_FILENAME_EXCED_RANGE.
// - Creating an object that exists opens it, keeps its security and state and
//   sets ERROR_ALREADY_EXISTS (183); a new object sets ERROR_SUCCESS.
// - Each object keeps the self-relative security descriptor it was created
//   with (none given: the creator's default, which grants SYSTEM,
//   Administrators and the creator everything and nobody else anything), and
//   every open is checked against it for the calling thread's identity
//   (NamedObjectAccess.h).
// - The shared table is untrusted input: an object whose stored record is
//   damaged is refused with ERROR_INVALID_DATA, and the damage reported to
//   debugger output.
// - A mutex is owned by one thread, which may take it again (it releases it
//   once per wait); a mutex whose owning thread ended, or whose process died,
//   is given to the next waiter with WAIT_ABANDONED.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/SecurityAttributes.h"
#include "platform/security/SecurityTypes.h"

namespace win {

// The standard rights and MUTANT_QUERY_STATE, EVENT_MODIFY_STATE and
// EVENT_ALL_ACCESS are in platform/security/SecurityTypes.h.
inline constexpr DWORD MUTEX_MODIFY_STATE = 0x0001;
inline constexpr DWORD MUTEX_ALL_ACCESS = STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x0001;
inline constexpr DWORD EVENT_QUERY_STATE = 0x0001;

KELVO_API HANDLE CreateMutexW(const SECURITY_ATTRIBUTES* attributes, BOOL initialOwner,
                              LPCWSTR name) noexcept;
KELVO_API HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) noexcept;
// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
KELVO_API BOOL ReleaseMutex(HANDLE mutex) noexcept;

KELVO_API HANDLE CreateEventW(const SECURITY_ATTRIBUTES* attributes, BOOL manualReset,
                              BOOL initialState, LPCWSTR name) noexcept;
KELVO_API HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name) noexcept;
KELVO_API BOOL SetEvent(HANDLE event) noexcept;
KELVO_API BOOL ResetEvent(HANDLE event) noexcept;

} // namespace win

namespace win {

// The security descriptor a mutex or event was created with, self-relative,
// holding the parts asked for (owner, group, DACL); an object made without
// security attributes answers its creator's default. The handle needs
// READ_CONTROL; ERROR_INSUFFICIENT_BUFFER with needed set when length is short.
KELVO_API BOOL GetKernelObjectSecurity(HANDLE handle, DWORD requested, void* descriptor,
                                       DWORD length, DWORD* needed) noexcept;

} // namespace win
