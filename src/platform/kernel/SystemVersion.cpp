#include "platform/kernel/SystemVersion.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/EmulatedMachineFacts.h"
#include "platform/machine/FaultInjection.h"

#include <algorithm>
#include <iterator>

namespace win {
namespace {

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
    info->dwMajorVersion = EmulatedMachineFacts::kMajorVersion;
    info->dwMinorVersion = EmulatedMachineFacts::kMinorVersion;
    info->dwBuildNumber = EmulatedMachineFacts::kBuildNumber;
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
