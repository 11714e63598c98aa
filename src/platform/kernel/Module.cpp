/*
 * Checks the arguments of the module calls and passes the work to ModuleRegistry, which finds,
 * loads, counts and releases modules. Each public call first asks whether a failure is injected
 * and, if so, returns its failure value before looking at any argument. The two calls that read a
 * module's contents hold a shared reference to its object while they use it.
 */
#include "platform/kernel/Module.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ModuleRegistry.h"
#include "platform/kernel/SystemModuleExports.h"
#include "platform/machine/FaultInjection.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace win {
namespace {

using machine::FaultPoint;

// Shared by both load functions, so a null or empty name is refused before the registry sees it.
HMODULE loadChecked(LPCWSTR fileName, DWORD flags) {
    if (fileName == nullptr || *fileName == u'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return ModuleRegistry::load(fileName, flags);
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    if (machine::failsByInjection(FaultPoint::LoadLibraryW)) {
        return nullptr;
    }
    return loadChecked(fileName, 0);
}

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags) {
    if (machine::failsByInjection(FaultPoint::LoadLibraryExW)) {
        return nullptr;
    }
    if (file != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return loadChecked(fileName, flags);
}

BOOL FreeLibrary(HMODULE module) {
    if (machine::failsByInjection(machine::FaultPoint::FreeLibrary)) {
        return FALSE;
    }
    return ModuleRegistry::release(module);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (machine::failsByInjection(machine::FaultPoint::GetModuleHandleW)) {
        return nullptr;
    }
    return ModuleRegistry::findLoaded(moduleName, false);
}

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module) {
    if (machine::failsByInjection(machine::FaultPoint::GetModuleHandleExW)) {
        return FALSE;
    }
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *module = nullptr;
    const bool addReference = (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) == 0;
    // Pinning and leaving the count unchanged contradict each other, so the pair is refused before
    // any lookup can add a reference.
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0 && !addReference) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // With the address flag, moduleName is not text but a location inside the module, so it goes
    // to a different lookup.
    const HMODULE found = (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) != 0
                              ? ModuleRegistry::containing(moduleName, addReference)
                              : ModuleRegistry::findLoaded(moduleName, addReference);
    if (found == nullptr) {
        return FALSE;
    }
    // Pins the handle that was found, not the argument, so this works for a name and for an
    // address alike.
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0) {
        ModuleRegistry::pin(found);
    }
    *module = found;
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
    if (machine::failsByInjection(machine::FaultPoint::GetProcAddress)) {
        return nullptr;
    }
    const std::shared_ptr<ModuleObject> object = ModuleRegistry::resolve(module);
    if (object == nullptr) {
        return nullptr;
    }
    // An emulated system module has its own export table, so its lookups end here and do not reach
    // dlsym.
    if (object->systemModule != nullptr) {
        const FARPROC exported = systemModuleExport(*object->systemModule, procName);
        if (exported == nullptr) {
            SetLastError(ERROR_PROC_NOT_FOUND);
        }
        return exported;
    }
    // A value below 0x10000 is an ordinal, not a pointer: 7 >> 16 is 0. It has to be caught before
    // dlsym, which would read it as a string.
    const bool byOrdinal = (reinterpret_cast<std::uintptr_t>(procName) >> 16) == 0;
    if (byOrdinal || object->library == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = ::dlsym(object->library, procName);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    if (machine::failsByInjection(FaultPoint::GetModuleFileNameW)) {
        return 0;
    }
    if (fileName == nullptr && size > 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::shared_ptr<ModuleObject> object = ModuleRegistry::resolve(module);
    if (object == nullptr) {
        return 0;
    }
    const std::u16string& name = object->windowsPath;
    // The test is >= because the NUL needs a place too. A name of 4 characters with size 4 is cut
    // to 3 plus the NUL and returns 4; with size 5 it fits and also returns 4, so only the last
    // error tells the two apart. With size 0 nothing is written.
    if (name.size() >= size) {
        if (size > 0) {
            std::copy_n(name.begin(), size - 1, fileName);
            fileName[size - 1] = u'\0';
        }
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::copy(name.begin(), name.end(), fileName);
    fileName[name.size()] = u'\0';
    return static_cast<DWORD>(name.size());
}

} // namespace win
