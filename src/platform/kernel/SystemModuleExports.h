// The system modules of the emulated Windows (ntdll.dll, kernel32.dll,
// winspool.drv, ...) and the stand-in functions they export, in one list.
// Every process has them loaded: GetModuleHandleW and LoadLibraryW find them by
// name, GetProcAddress finds their exports by name and, where Windows exports
// one by number only (winspool.drv's default-printer functions 203 and 204),
// by ordinal. They are not files: their path is the one they have on Windows,
// under C:\Windows\System32.
//
// A stand-in function that library code reaches at run time through
// GetProcAddress, as it must on Windows, is listed in SystemModuleExports.cpp.
#pragma once

#include "platform/WinTypes.h"
#include "platform/kernel/Module.h"

#include <span>
#include <string_view>

namespace win {

struct SystemModuleExport {
    const char* name; // null for an export by ordinal only
    WORD ordinal;     // 0 for an export by name only
    FARPROC address;
};

struct SystemModule {
    std::u16string_view fileName; // "kernel32.dll"
    std::span<const SystemModuleExport> exports;
};

// Every system module of the emulated machine.
std::span<const SystemModule> systemModules() noexcept;

// The system module of that file name, compared without regard to ASCII case;
// null when it is none.
const SystemModule* systemModuleNamed(std::u16string_view fileName) noexcept;

// An export of a system module: procName is a name, or an ordinal in its low
// word as MAKEINTRESOURCEA gives it. Null when the module has no such export.
FARPROC systemModuleExport(const SystemModule& module, LPCSTR procName) noexcept;

} // namespace win
