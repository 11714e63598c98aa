// OperatingSystem: the checks that answer from the registry.
#include "platform/registry/Registry.h"
#include "platform/text/WideCrt.h"
#include "system/os/OperatingSystem.h"
#include "system/registry/RegistryKey.h"

#include <memory>
#include <vector>

namespace {

constexpr const win::WCHAR* kInternetExplorerKey = u"Software\\Microsoft\\Internet Explorer\\";

} // namespace

bool OperatingSystem::IsThreadWithLowPermissions() {
    // Low permissions here means that the thread fails the check for writing to HKEY_CURRENT_USER.
    return !RegistryKey::DoesThreadHavePermissiontoWriteToHkcu();
}

void OperatingSystem::GetInternetExplorerVersion() {
    // Set before the lookup, so a missing key counts as queried too.
    m_internetExplorerVersionQueried = true;
    const RegistryKey machine(win::HKEY_LOCAL_MACHINE, false);
    std::unique_ptr<RegistryKey> key;
    win::LONG result = 0;
    if (!RegistryKey::OpenRegistryKey(key, machine, kInternetExplorerKey, win::KEY_READ, result,
                                      false)) {
        return;
    }
    // The dotted text fills the array from the left: 9.11.19041.0 stores 9, 11, 19041 and 0. Parts
    // after the fourth are ignored, and _wtoi turns a part without leading digits into 0.
    const std::vector<CXString> parts = key->GetStringValue(u"Version", CXString()).Tokenize(u'.');
    for (std::size_t index = 0; index < parts.size() && index < 4; ++index) {
        m_internetExplorerVersion[index] =
            static_cast<std::uint16_t>(win::_wtoi(static_cast<const win::WCHAR*>(parts[index])));
    }
    // With fewer than four parts the ones found are stored, but the version is not marked valid.
    m_internetExplorerVersionValid = parts.size() >= 4;
}
