/*
 * Loads a file's version resource into m_versionBlock and answers the version number, the language
 * and a display text from it. The queries go through readVersionBlock, which fills the block when
 * it is empty, and then look up their entry in it. The block stays for later queries, so moving on
 * to another file needs GetFileVersionBlock first, which discards it.
 */
#include "system/os/OperatingSystem.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "hosting/utilities/KelvoUtilities.h"
#include "platform/resources/VersionInfo.h"
#include "system/desktop/WindowsDesktopUtilities.h"

#include <cstring>

namespace {

constexpr win::WCHAR kTranslationQuery[] = u"\\VarFileInfo\\Translation";

CXString moduleFile(void* module) {
    return WindowsDesktopUtilities::getModuleName(static_cast<win::HINSTANCE>(module));
}

} // namespace

// The stored block answers, whatever path is named now; only an empty one is
// read. A failed read leaves the block empty, so a later query reads again.
bool OperatingSystem::readVersionBlock(const CXString& path) {
    if (!m_versionBlock.empty()) {
        return true;
    }
    const win::DWORD size = win::GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0) {
        return false;
    }
    m_versionBlock.assign(size, 0);
    if (!win::GetFileVersionInfoW(path, 0, size, m_versionBlock.data())) {
        m_versionBlock.clear();
        return false;
    }
    return true;
}

bool OperatingSystem::readFixedFileVersion(std::uint64_t& version) const {
    void* value = nullptr;
    win::UINT length = 0;
    win::VS_FIXEDFILEINFO info{};
    // The length is checked before the copy, so a truncated entry is refused and never read past
    // its end.
    if (m_versionBlock.empty() ||
        !win::VerQueryValueW(m_versionBlock.data(), u"\\", &value, &length) ||
        length < sizeof info) {
        return false;
    }
    std::memcpy(&info, value, sizeof info);
    version = (std::uint64_t{info.dwFileVersionMS} << 32) | info.dwFileVersionLS;
    return true;
}

bool OperatingSystem::GetFileVersion(const CXString& path, std::uint64_t& version) {
    // Cleared first, so the caller sees 0 after a failure.
    version = 0;
    return readVersionBlock(path) && readFixedFileVersion(version);
}

bool OperatingSystem::GetFileVersion(void* module, std::uint64_t& version) {
    return GetFileVersion(moduleFile(module), version);
}

bool OperatingSystem::GetFileVersion(std::uint64_t& version) {
    return GetFileVersion(moduleFile(nullptr), version);
}

// The returned pointer leads into this object's own buffer and holds only until the block is
// cleared or refilled; the caller must not free it.
void* OperatingSystem::GetFileVersionBlock(const CXString& path) {
    m_versionBlock.clear();
    return readVersionBlock(path) ? m_versionBlock.data() : nullptr;
}

unsigned int OperatingSystem::GetFileLanguage(const CXString& path) {
    void* value = nullptr;
    win::UINT length = 0;
    if (!readVersionBlock(path) ||
        !win::VerQueryValueW(m_versionBlock.data(), kTranslationQuery, &value, &length) ||
        length < sizeof(win::DWORD)) {
        kelvoThrow<CPExceptionOperatingSystemFailure>(
            KELVO_THROW_SITE("CPExceptionOperatingSystemFailure",
                             "OperatingSystem::GetFileLanguage"),
            "OperatingSystem::GetFileLanguage(): Because no version information is present in %s!",
            path);
    }
    win::DWORD translation = 0;
    std::memcpy(&translation, value, sizeof translation);
    // Only the first translation entry is used, with the language in the low word and the code
    // page in the high word: 0x0409 with code page 0x04B0 gives 0x04B00409.
    return translation;
}

unsigned int OperatingSystem::GetFileLanguage(void* module) {
    return GetFileLanguage(moduleFile(module));
}

CXString OperatingSystem::GetDisplayableFileVersion(const CXString& path) {
    std::uint64_t version = 0;
    if (!GetFileVersion(path, version)) {
        // A display text has to show something, so failure gives a placeholder here, where
        // GetFileLanguage throws.
        return CXString(u"??.??.??.??");
    }
    return KelvoUtilities::GetDisplayableFileVersion(version);
}

CXString OperatingSystem::GetDisplayableFileVersion(void* module) {
    return GetDisplayableFileVersion(moduleFile(module));
}
