// The modules of the process as the stand-in knows them: the executable, this
// library, the shared objects loaded through LoadLibraryW (a name "foo.dll"
// also finds "libfoo.so" or "foo.so" beside it) and the PE files loaded as
// data files (resource-only DLLs of Windows). Each is one object on the handle
// table (HandleKind::Module) with a reference count: LoadLibraryW of a module
// already loaded adds a reference, FreeLibrary removes one and unloads the
// module at zero. The executable, this library and modules found by address
// are loaded by the system and never unloaded, as are the system modules of
// the emulated Windows (SystemModuleExports.h).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/kernel/HandleTable.h"
#include "platform/resources/ResourceCatalogue.h"

#include <memory>
#include <string>

namespace win {

class ModuleObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::Module;
    ModuleObject() noexcept : HandleObject(kKind) {}
    ~ModuleObject() override;

    std::string linuxPath;      // the real path of the file
    std::u16string windowsPath; // what GetModuleFileNameW answers
    std::u16string loadedAs;    // the file name it was asked for ("kl-x.dll")
    void* library = nullptr;    // the dlopen handle; null for data files
    bool dataFile = false;
    std::shared_ptr<const ResourceCatalogue> resources;
    // Set for a module of the emulated Windows (SystemModuleExports.h), whose
    // exports are stand-in functions rather than symbols of a loaded file.
    const struct SystemModule* systemModule = nullptr;
};

class KELVO_API ModuleRegistry {
public:
    // Loads a module (flags of LoadLibraryExW); null with the last error set
    // on failure.
    static HMODULE load(const std::u16string& path, DWORD flags);
    // Removes one reference; FALSE with ERROR_INVALID_HANDLE for a handle that
    // names no loaded module.
    static BOOL release(HMODULE module);
    // The module of a handle; null names the executable. Null (with
    // ERROR_MOD_NOT_FOUND set) for a handle that names no loaded module.
    static std::shared_ptr<ModuleObject> resolve(HMODULE module);
    // A loaded module by name: a full path, or a file name compared without
    // regard to case (".dll" is added to a name without extension). Null when
    // none is loaded; addReference adds one reference to the one found.
    static HMODULE findLoaded(LPCWSTR name, bool addReference);
    // The loaded image that holds an address; null with ERROR_MOD_NOT_FOUND
    // when the address is in none.
    static HMODULE containing(const void* address, bool addReference);
    static HMODULE executable();
    // Keeps a module loaded until the process ends (GET_MODULE_HANDLE_EX_FLAG_PIN).
    static void pin(HMODULE module);
    // The references a module has (0 for a handle that names none); for tests.
    static DWORD referenceCount(HMODULE module);
    // The resources of a file, whether loaded or not: a PE image's resource
    // directory, this library's embedded resources, or none for any other
    // file. Null with the last error set when the file cannot be read.
    static std::shared_ptr<const ResourceCatalogue> resourcesOfFile(const std::u16string& path);
};

} // namespace win
