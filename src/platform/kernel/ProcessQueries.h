// Questions about processes and the few things done to them: exit codes,
// termination, opening a process by id, listing the machine's processes and
// the base name of a process's program, both read from /proc.
//
// Every program here is a console program (Linux has no window subsystem to
// tell the others by), so WaitForInputIdle on a process fails at once with
// WAIT_FAILED and ERROR_NOT_GUI_PROCESS.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/ProcessRecord.h"

namespace win {

inline constexpr DWORD PROCESS_TERMINATE = 0x0001;
inline constexpr DWORD PROCESS_VM_READ = 0x0010;
inline constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
inline constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

// STILL_ACTIVE (259) while the process runs.
KELVO_API BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) noexcept;
// Ends the process at once; its exit code becomes exitCode.
KELVO_API BOOL TerminateProcess(HANDLE process, UINT exitCode) noexcept;
KELVO_API DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds) noexcept;
// ERROR_INVALID_PARAMETER for an id that names no running process.
KELVO_API HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId) noexcept;
// The ids of the running processes; bytesReturned is the bytes written (at
// most size, so a short table sees only the first ids).
KELVO_API BOOL K32EnumProcesses(DWORD* processIds, DWORD size, DWORD* bytesReturned) noexcept;
// The file name of the process's program (module must be null, its main
// module), cut to size - 1 characters; the characters copied, 0 on failure.
KELVO_API DWORD K32GetModuleBaseNameW(HANDLE process, HMODULE module, LPWSTR baseName,
                                      DWORD size) noexcept;

// For the token layer: the pid and the Linux user (effective uid) of the
// process behind a process handle opened with PROCESS_QUERY_INFORMATION or
// PROCESS_QUERY_LIMITED_INFORMATION; false with the last error set
// (ERROR_INVALID_HANDLE, ERROR_ACCESS_DENIED, or the process has gone).
bool processOwnerOf(HANDLE process, int& pid, std::uint32_t& uid) noexcept;

} // namespace win
