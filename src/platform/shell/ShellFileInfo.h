// What the shell can tell about a file, as SHGetFileInfoW answers it. The
// stand-in answers one question, SHGFI_EXETYPE: whether the file is a
// program, read from its header.
//
//   file                                        answer (LOWORD, HIWORD)
//   PE, not a DLL, Windows GUI subsystem         'PE' 0x4550, subsystem version
//                                                (major in the high byte)
//   PE, not a DLL, any other subsystem          'PE' 0x4550, 0
//   "MZ" without a PE header (MS-DOS)           'MZ' 0x5A4D, 0
//   ELF program (ET_EXEC, or ET_DYN with an     'PE' 0x4550, 0 (a console
//   interpreter: a position-independent one)    program, as every Linux one)
//   anything else: a DLL, a shared library,     0
//   a text, a folder, a missing file
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/desktop/WindowTypes.h"
#include "platform/kernel/SystemInformation.h"

namespace win {

struct SHFILEINFOW {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[260];
    WCHAR szTypeName[80];
};

inline constexpr UINT SHGFI_EXETYPE = 0x2000;

// flags must be SHGFI_EXETYPE alone (0 otherwise, with ERROR_INVALID_PARAMETER,
// as for a null path); fileAttributes and info are not used by that question.
KELVO_API DWORD_PTR SHGetFileInfoW(LPCWSTR path, DWORD fileAttributes, SHFILEINFOW* info,
                                   UINT infoSize, UINT flags) noexcept;

} // namespace win
