// Starting programs: CreateProcessW over posix_spawn, never through a shell.
//
// - The program is the application name when one is given, else the command
//   line's first argument, found as ProgramSearch.h says; the child's argv is
//   the command line split by the Windows rules (CommandLineArguments.h).
// - The environment is the given block (UTF-16 with
//   CREATE_UNICODE_ENVIRONMENT, else in the ANSI code page), or the caller's.
// - The current folder is the given Windows path, or the caller's; a folder
//   that does not exist fails with ERROR_DIRECTORY.
// - Without inheritHandles the child gets only the standard streams; the
//   startup information's window and standard-handle fields have no effect
//   (the child shares the caller's standard streams).
// - The process information receives a process handle and a handle of the
//   primary thread (whose id is the pid); both are closed with CloseHandle.
// - CREATE_SUSPENDED fails with ERROR_NOT_SUPPORTED; CREATE_NEW_PROCESS_GROUP
//   puts the child in a process group of its own; other flags are accepted.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/SecurityAttributes.h"

namespace win {

inline constexpr DWORD CREATE_SUSPENDED = 0x00000004;
inline constexpr DWORD DETACHED_PROCESS = 0x00000008;
inline constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
inline constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
inline constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
inline constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    BYTE* lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

KELVO_API BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                              const SECURITY_ATTRIBUTES* processAttributes,
                              const SECURITY_ATTRIBUTES* threadAttributes, BOOL inheritHandles,
                              DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                              LPSTARTUPINFOW startupInfo,
                              LPPROCESS_INFORMATION processInformation) noexcept;

} // namespace win
