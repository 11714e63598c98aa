/*
 * Gives the whole process one shared loader for the language text module. Either Initialize fills
 * it under the lock and leaves a module already held in place; the string calls then pass straight
 * to that loader. Initialize has to succeed before the reads can find the module's texts.
 */
#include "system/resources/TextResourceLoader.h"

#include "platform/text/WideCrt.h"
#include "system/desktop/WindowsDesktopUtilities.h"

namespace {

constexpr win::WCHAR kTextModuleFileName[] = u"kl-TextResources.dll";

} // namespace

CriticalResource TextResourceLoader::m_soResourceLoaderResource;
ResourceLoader TextResourceLoader::m_soResourceLoader;

CXString TextResourceLoader::GetCompanySpecificLanguageDllFileName(void*) {
    return CXString(kTextModuleFileName);
}

bool TextResourceLoader::Initialize(void*, bool) {
    const CriticalResource::Lock outer(m_soResourceLoaderResource);
    if (m_soResourceLoader.IsInitialized()) {
        return true;
    }
    // The two are joined without a separator, so the folder text has to end with one.
    CXString path = WindowsDesktopUtilities::getModulePath() + kTextModuleFileName;
    // The second look under the (re-entrant) lock, as the original did.
    const CriticalResource::Lock inner(m_soResourceLoaderResource);
    if (m_soResourceLoader.IsInitialized()) {
        return true;
    }
    // The result is not needed here, because the loader's own state answers on the next line.
    m_soResourceLoader.LoadDll(path);
    return m_soResourceLoader.IsInitialized();
}

bool TextResourceLoader::Initialize(CXString& path, bool) {
    const CriticalResource::Lock lock(m_soResourceLoaderResource);
    if (!m_soResourceLoader.IsInitialized()) {
        m_soResourceLoader.LoadDll(path);
    }
    return m_soResourceLoader.IsInitialized();
}

// Loads nothing; true does not mean that a module is held.
bool TextResourceLoader::InitializeByUsingFirstAvailableThreadData() {
    return true;
}

win::HINSTANCE TextResourceLoader::GetInstance() {
    return m_soResourceLoader.GetInstance();
}

CXString TextResourceLoader::LoadStringW(std::uint64_t id) {
    return m_soResourceLoader.LoadStringW(static_cast<unsigned int>(id));
}

win::HRESULT TextResourceLoader::LoadStringW(std::uint64_t id, win::WCHAR* buffer,
                                             win::DWORD sizeInBytes) {
    return m_soResourceLoader.LoadStringW(static_cast<unsigned int>(id), buffer, sizeInBytes);
}

CXString TextResourceLoader::LoadStringFromResourceIdString(CXString idText) {
    // The step through unsigned int stops a negative number from being sign-extended to 64 bits:
    // "-1" becomes 0xFFFFFFFF.
    return LoadStringW(static_cast<std::uint64_t>(static_cast<unsigned int>(win::_wtoi(idText))));
}
