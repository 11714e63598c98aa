// The known and special folders of the emulated machine, answered from its
// registry (ShellFolderFacts.h) for the calling thread's user, as the shell
// gives them: full paths without a trailing backslash. A folder answered on
// drive C: is created in the machine folder when missing, as every one of
// them exists on a Windows machine.
//
// | KNOWNFOLDERID           | CSIDL               | value                  |
// |-------------------------|---------------------|------------------------|
// | FOLDERID_ProgramData    | CSIDL_COMMON_APPDATA| HKLM "Common AppData"  |
// | FOLDERID_RoamingAppData | CSIDL_APPDATA       | HKCU "AppData"         |
// | FOLDERID_LocalAppData   | CSIDL_LOCAL_APPDATA | HKCU "Local AppData"   |
// | FOLDERID_Documents      | CSIDL_PERSONAL      | HKCU "Personal"        |
// | FOLDERID_Windows        | CSIDL_WINDOWS       | HKLM "SystemRoot"      |
// | FOLDERID_System         | CSIDL_SYSTEM        | "SystemRoot"\System32  |
// | FOLDERID_ProgramFiles   | CSIDL_PROGRAM_FILES | HKLM "ProgramFilesDir" |
//
// Answers: S_OK; E_INVALIDARG for an id or CSIDL not in the table, a null
// output, flags the stand-in does not know or a token (only the calling
// thread's own user is answered); E_FAIL when the machine's registry holds no
// such folder; HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE) for a path that
// does not fit MAX_PATH where a buffer of that size is filled; an injected
// failure as HRESULT_FROM_WIN32 of its error.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"
#include "platform/shell/ShellTypes.h"

namespace win {

// *path receives a CoTaskMemAlloc copy the caller frees with CoTaskMemFree;
// null on failure. flags: 0, KF_FLAG_CREATE, KF_FLAG_DONT_VERIFY.
KELVO_API HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token,
                                       LPWSTR* path) noexcept;
// path: a buffer of MAX_PATH units, the empty text on failure. csidl may carry
// CSIDL_FLAG_CREATE or CSIDL_FLAG_DONT_VERIFY; flags must be SHGFP_TYPE_CURRENT.
KELVO_API HRESULT SHGetFolderPathW(HWND owner, int csidl, HANDLE token, DWORD flags,
                                   LPWSTR path) noexcept;
// *list receives an item identifier list of the folder (CoTaskMemAlloc, freed
// with CoTaskMemFree), null on failure.
KELVO_API HRESULT SHGetSpecialFolderLocation(HWND owner, int csidl,
                                             PIDLIST_ABSOLUTE* list) noexcept;
// The path of a list made by SHGetSpecialFolderLocation into a buffer of
// MAX_PATH units. A null or foreign list, or a path that does not fit, answers
// FALSE with the buffer the empty text.
KELVO_API BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) noexcept;

} // namespace win
