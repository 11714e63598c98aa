// TextResourceLoader: the process-wide access to the driver family's language
// text module, the resource-only DLL "kl-TextResources.dll" beside this
// library. It is loaded once, under a static lock (also when several threads
// ask at once), kept until the library unloads, and read by string id or by an
// id written as text. The string reads take no lock: the handle does not
// change once set.
#pragma once

#include "CorvaneExport.h"
#include "system/resources/ResourceLoader.h"
#include "text/CriticalResource.h"

#include <cstdint>

class KELVO_API TextResourceLoader {
public:
    static CXString GetCompanySpecificLanguageDllFileName(void* unused);
    // Loads the text module from this library's folder unless it is loaded;
    // true when it is loaded, now or earlier. The arguments change nothing.
    static bool Initialize(void* context, bool flag);
    // Loads the module at path unless one is loaded; true when one is loaded.
    static bool Initialize(CXString& path, bool unused);
    static bool InitializeByUsingFirstAvailableThreadData();
    static win::HINSTANCE GetInstance();

    // The string of the id's low 32 bits from the text module (the executable
    // while no module is loaded); empty when there is none.
    static CXString LoadStringW(std::uint64_t id);
    static win::HRESULT LoadStringW(std::uint64_t id, win::WCHAR* buffer, win::DWORD sizeInBytes);
    // The id is the text's leading decimal number (0 without one).
    static CXString LoadStringFromResourceIdString(CXString idText);

private:
    // Declared in this order so that the loader (and its module) goes before
    // the lock at unload.
    static CriticalResource m_soResourceLoaderResource;
    static ResourceLoader m_soResourceLoader;
};
