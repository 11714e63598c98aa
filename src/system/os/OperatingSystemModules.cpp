/*
 * Holds one library handle in m_module, with a count of its users in m_moduleReferences, and names
 * modules by path. A load first gives up one reference to the previous library, then stores the
 * new handle and counts it. Handing out the handle adds a reference, and an unload that takes the
 * last one frees the library. The path queries work on the handle they are given and leave the
 * count alone.
 */
#include "system/os/OperatingSystem.h"

#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "hosting/utilities/KelvoUtilities.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "system/desktop/WindowsDesktopUtilities.h"

namespace {

win::HINSTANCE asModule(void* module) {
    return static_cast<win::HINSTANCE>(module);
}

} // namespace

win::HMODULE OperatingSystem::LoadModule(const CXString& path) {
    return LoadModule(path, true);
}

win::HMODULE OperatingSystem::LoadModule(const CXString& path, bool throwOnFailure) {
    UnloadModule();
    // The call above drops a single reference, so with a count of 2 the old handle is still stored
    // and the throwing form stops here.
    if (throwOnFailure && m_module != nullptr) {
        kelvoThrow<CPExceptionOperatingSystemFailure>(
            KELVO_THROW_SITE("CPExceptionOperatingSystemFailure", "OperatingSystem::LoadModule"),
            "OperatingSystem::LoadModule(): Failed because the previous module could not be "
            "unloaded");
    }
    m_module = win::LoadLibraryW(path);
    if (m_module == nullptr && throwOnFailure) {
        // Fetched at once, before another system call can replace the thread's last error.
        const std::string error =
            DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true);
        kelvoThrow<CPExceptionOperatingSystemFailure>(
            KELVO_THROW_SITE("CPExceptionOperatingSystemFailure", "OperatingSystem::LoadModule"),
            "OperatingSystem::LoadModule(): Failed to load %s because of Windows error %s", path,
            error.c_str());
    }
    if (m_module != nullptr) {
        ++m_moduleReferences;
    }
    return m_module;
}

void OperatingSystem::UnloadModule(win::HMODULE module) {
    if (module == m_module && m_moduleReferences != 0) {
        if (--m_moduleReferences == 0) {
            win::FreeLibrary(m_module);
            m_module = nullptr;
        }
        return;
    }
    if (module != nullptr) {
        win::FreeLibrary(module);
    }
}

void OperatingSystem::UnloadModule() {
    const std::uint32_t before = m_moduleReferences;
    if (before != 0) {
        --m_moduleReferences;
    }
    // A count of 0 with a handle still stored follows ReleaseModule, so that handle is freed here
    // just as with a count of 1.
    if (before <= 1 && m_module != nullptr) {
        win::FreeLibrary(m_module);
    }
    if (m_moduleReferences == 0) {
        m_module = nullptr;
    }
}

win::HMODULE OperatingSystem::GetCurrentModule() {
    ++m_moduleReferences;
    return m_module;
}

// Gives back a reference without freeing, even at zero: the library stays loaded until a later
// UnloadModule().
void OperatingSystem::ReleaseModule() {
    if (m_moduleReferences != 0) {
        --m_moduleReferences;
    }
}

CXString OperatingSystem::GetModulePath(void* module) {
    const CXString name = WindowsDesktopUtilities::getModuleName(asModule(module));
    const int lastBackslash = name.ReverseFind(u'\\');
    // The backslash itself is dropped: C:\App\x.dll gives C:\App.
    return lastBackslash < 0 ? CXString() : name.Left(lastBackslash);
}

CXString OperatingSystem::GetNameOfModule(void* module, bool fullPath) {
    const CXString name = WindowsDesktopUtilities::getModuleName(asModule(module));
    return fullPath ? name : KelvoUtilities::getFileNameFromFullPath(name);
}

CXString OperatingSystem::GetNameOfModule(bool fullPath) {
    return GetNameOfModule(m_module, fullPath);
}
