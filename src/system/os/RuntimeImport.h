// An entry point of a system module that is always loaded (ntdll.dll,
// kernel32.dll), found at run time as callers on Windows find the entries
// that older versions lack: null when the module or the entry is missing, and
// the caller then answers as for a failed call.
#pragma once

#include "platform/kernel/Module.h"

template <class Function>
Function* runtimeImport(const char16_t* loadedModule, const char* entryName) noexcept {
    const win::HMODULE module = win::GetModuleHandleW(loadedModule);
    return module != nullptr ? win::procAs<Function>(win::GetProcAddress(module, entryName))
                             : nullptr;
}
