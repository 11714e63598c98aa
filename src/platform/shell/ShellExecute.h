// ShellExecuteExW: starting a program by the shell's verbs, over
// CreateProcessW (platform/kernel/ProcessCreation.h), never through a shell.
//
// - lpFile names a program, found as CreateProcessW finds the first argument
//   of a command line (ProgramSearch.h); lpParameters follow it on the
//   command line as they stand, and lpDirectory is the folder it starts in.
//   A file that is no program gives ERROR_NO_ASSOCIATION: this machine keeps
//   no file associations.
// - Verbs (case ignored): none or "open" starts the program; "runas" first
//   asks the user's consent on the headless desktop, a "User Account Control"
//   prompt answered by the scripted user (DesktopScript.h; Yes unless a test
//   scripts another answer), recorded in "desktop.log". Any answer but IDYES
//   refuses: FALSE with ERROR_CANCELLED and nothing started. The program then
//   runs as the caller: this machine has no elevated token to give it, so
//   "runas" asks and never elevates.
// - Every start is recorded in "desktop.log" with its window state (nShow),
//   since there is no screen to show the window on.
// - fMask: SEE_MASK_NOCLOSEPROCESS hands the process handle out in hProcess
//   (the caller closes it); without it hProcess is null. SEE_MASK_NOASYNC and
//   SEE_MASK_FLAG_NO_UI change nothing here (the start is always finished
//   when the call returns, and no error box is ever shown). Any other bit
//   gives ERROR_NOT_SUPPORTED, rather than ignoring what it asks for.
// - cbSize must be 112, the 64-bit size of the structure; another size, or a
//   null structure, gives ERROR_INVALID_PARAMETER.
// - hInstApp receives a value above 32 on success, else an SE_ERR_ code.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/WindowTypes.h"

namespace win {

inline constexpr ULONG SEE_MASK_DEFAULT = 0x00000000;
inline constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr ULONG SEE_MASK_NOASYNC = 0x00000100;
inline constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

inline constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

// hInstApp on failure.
inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_PNF = 3;
inline constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
inline constexpr INT_PTR SE_ERR_OOM = 8;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;

struct SHELLEXECUTEINFOW {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    union {
        HANDLE hIcon;
        HANDLE hMonitor;
    };
    HANDLE hProcess;
};
using LPSHELLEXECUTEINFOW = SHELLEXECUTEINFOW*;
static_assert(sizeof(SHELLEXECUTEINFOW) == 112, "the 64-bit layout callers fill in");

KELVO_API BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info) noexcept;

} // namespace win
