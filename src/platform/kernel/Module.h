// Modules: loading and releasing them with a reference count, finding loaded
// ones by name or by an address inside them, their exported functions and
// their file names. The modules themselves are kept by ModuleRegistry.h; a
// null module handle names the process's executable, as on Windows. File names
// are given in the library's path form, the Linux root being drive Z:
// (/usr/bin/app answers Z:\usr\bin\app) and the emulated system drive C:.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/LibraryLoadFlags.h"

#include <cstdint>

namespace win {

using FARPROC = std::intptr_t (*)();

// Loads a module, or adds a reference to it when it is loaded already. A name
// without extension gets ".dll"; "x.dll" also finds the shared object
// "libx.so" or "x.so" in the same folder; a bare name is looked for beside the
// executable, then in the current directory. A PE file (a Windows DLL) loads
// as a data file: its resources can be read, its code is never run. Null with
// ERROR_MOD_NOT_FOUND when no such file exists, ERROR_BAD_EXE_FORMAT when it
// cannot be loaded.
KELVO_API HMODULE LoadLibraryW(LPCWSTR fileName);
// The same with flags: LOAD_LIBRARY_AS_DATAFILE and AS_IMAGE_RESOURCE accept
// PE files only (ERROR_BAD_EXE_FORMAT for a shared object); the search flags
// change nothing. The reserved file handle must be null.
KELVO_API HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
// Removes one reference; the module is unloaded when none is left. Modules
// the system loaded (the executable, this library) stay.
KELVO_API BOOL FreeLibrary(HMODULE module);

// A loaded module by full path or file name (compared without regard to
// case); null names the executable. No reference is added.
KELVO_API HMODULE GetModuleHandleW(LPCWSTR moduleName);
// The same, adding a reference unless GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
// with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS the name is an address inside
// the module (any code or data of it); GET_MODULE_HANDLE_EX_FLAG_PIN keeps it
// loaded for good. FALSE with *module null on failure.
KELVO_API BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module);

// An exported function of a loaded shared object by name. Ordinals (a name
// below 0x10000) exist for no module of Linux: ERROR_PROC_NOT_FOUND, as for a
// missing name and for data-file modules.
KELVO_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// A looked-up export as the function type it really has. The cast goes through
// void (*)(), the one function pointer type that converts to any other
// without a warning.
template <class Function>
Function* procAs(FARPROC proc) noexcept {
    return reinterpret_cast<Function*>(reinterpret_cast<void (*)()>(proc));
}

// Writes the module's full file name and a terminating NUL into fileName
// (size characters) and returns the characters written, NUL excluded. When
// the name does not fit it is cut to size - 1 characters and the NUL, the
// result is size and the last error ERROR_INSUFFICIENT_BUFFER. A module the
// stand-in does not know gives 0 and ERROR_MOD_NOT_FOUND; a null buffer with a
// size above 0 gives 0 and ERROR_INVALID_PARAMETER. Success leaves the last
// error as it was.
KELVO_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

} // namespace win
