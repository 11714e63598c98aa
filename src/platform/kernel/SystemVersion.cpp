#include "platform/kernel/SystemVersion.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/EmulatedMachineFacts.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/RegistryFacts.h"

#include <algorithm>
#include <iterator>

namespace win {
namespace {

DWORD versionNumber(std::u16string_view name, DWORD fallback) noexcept {
    DWORD value = fallback;
    return registry::readFactDword(registry::FactHive::LocalMachine, registry::kCurrentVersionKey,
                                   name, value)
               ? value
               : fallback;
}

// The build is kept as decimal text, as Windows keeps it.
DWORD buildNumber() noexcept {
    std::u16string text;
    if (!registry::readFactText(registry::FactHive::LocalMachine, registry::kCurrentVersionKey,
                                u"CurrentBuildNumber", text) ||
        text.empty() || text.size() > 9) {
        return EmulatedMachineFacts::kBuildNumber;
    }
    DWORD build = 0;
    for (const char16_t digit : text) {
        if (digit < u'0' || digit > u'9') {
            return EmulatedMachineFacts::kBuildNumber;
        }
        build = build * 10 + static_cast<DWORD>(digit - u'0');
    }
    return build;
}

template <class Record>
bool fillCommonFields(Record* info) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetVersionExW)) {
        return false;
    }
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (info->dwOSVersionInfoSize != sizeof(Record)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return false;
    }
    info->dwMajorVersion =
        versionNumber(u"CurrentMajorVersionNumber", EmulatedMachineFacts::kMajorVersion);
    info->dwMinorVersion =
        versionNumber(u"CurrentMinorVersionNumber", EmulatedMachineFacts::kMinorVersion);
    info->dwBuildNumber = buildNumber();
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    // No service pack: the text is empty.
    std::fill(std::begin(info->szCSDVersion), std::end(info->szCSDVersion), u'\0');
    return true;
}

} // namespace

BOOL GetVersionExW(OSVERSIONINFOW* info) noexcept {
    return fillCommonFields(info) ? TRUE : FALSE;
}

BOOL GetVersionExW(OSVERSIONINFOEXW* info) noexcept {
    if (!fillCommonFields(info)) {
        return FALSE;
    }
    info->wServicePackMajor = 0;
    info->wServicePackMinor = 0;
    info->wSuiteMask = EmulatedMachineFacts::kSuiteMask;
    info->wProductType = EmulatedMachineFacts::kProductType;
    info->wReserved = 0;
    return TRUE;
}

} // namespace win
