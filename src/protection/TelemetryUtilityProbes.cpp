// TelemetryUtility: the probes of the standard properties.
#include "platform/WinError.h"
#include "platform/com/Guids.h"
#include "platform/com/TaskMemory.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/SystemInformation.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/text/GeographicalLocation.h"
#include "platform/text/LocaleInformation.h"
#include "platform/text/SystemLocale.h"
#include "platform/text/UserLanguage.h"
#include "protection/TelemetryLanguageNames.h"
#include "protection/TelemetryUtility.h"
#include "system/os/RuntimeImport.h"
#include "system/registry/RegistryKey.h"
#include "system/user/User.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace {

using IsWow64Process2Function = win::BOOL(win::HANDLE, win::USHORT*, win::USHORT*) noexcept;
using SystemInfoFunction = void(win::SYSTEM_INFO*) noexcept;
using RtlGetVersionFunction = win::NTSTATUS(win::RTL_OSVERSIONINFOW*) noexcept;

// Takes the IMAGE_FILE_MACHINE values, not the PROCESSOR_ARCHITECTURE ones of SYSTEM_INFO;
// machineOfSystemInformation translates those before its result comes here.
std::u16string architectureOfMachine(win::USHORT machine) {
    switch (machine) {
    case win::IMAGE_FILE_MACHINE_I386:
        return u"x86";
    case win::IMAGE_FILE_MACHINE_AMD64:
        return u"x64";
    case win::IMAGE_FILE_MACHINE_ARM64:
        return u"ARM64";
    default:
        return u"Unknown";
    }
}

// Without IsWow64Process2: the processor of the system information, read
// once for the process.
win::USHORT machineOfSystemInformation() {
    static const win::USHORT machine = [] {
        // GetNativeSystemInfo is tried first because GetSystemInfo describes the emulated
        // processor to a 32-bit process running on 64-bit Windows.
        SystemInfoFunction* read =
            runtimeImport<SystemInfoFunction>(u"kernel32.dll", "GetNativeSystemInfo");
        if (read == nullptr) {
            read = runtimeImport<SystemInfoFunction>(u"kernel32.dll", "GetSystemInfo");
        }
        // Zeroed, so that if neither function is found the architecture field reads as 0, which is
        // not AMD64, and the result is I386.
        win::SYSTEM_INFO info{};
        if (read != nullptr) {
            read(&info);
        }
        // Whatever isn't AMD64 counts as I386, so this fallback leads only to "x64" or "x86".
        return info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_AMD64
                   ? win::IMAGE_FILE_MACHINE_AMD64
                   : win::IMAGE_FILE_MACHINE_I386;
    }();
    return machine;
}

std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const char16_t*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

} // namespace

std::u16string TelemetryUtility::GetArchitecture() const {
    // Looked up at run time, since older Windows versions don't export it, and only once for the
    // process.
    static IsWow64Process2Function* const isWow64Process2 =
        runtimeImport<IsWow64Process2Function>(u"kernel32.dll", "IsWow64Process2");
    win::USHORT process = 0;
    win::USHORT native = 0;
    // The native machine is used, not that of the process: a 32-bit process on 64-bit Windows gets
    // I386 in process and AMD64 in native, and the answer is "x64". A failed call falls through to
    // the system information.
    if (isWow64Process2 != nullptr &&
        isWow64Process2(win::GetCurrentProcess(), &process, &native)) {
        return architectureOfMachine(native);
    }
    return architectureOfMachine(machineOfSystemInformation());
}

std::u16string TelemetryUtility::GetClientAppLang() const {
    // Goes by the user's interface language and passes through the name table, whereas
    // GetClientOSLang returns the system's locale name as it is.
    return TelemetryLanguageNames::NameOf(textOf(User::GetCurrentUserUILanguage()));
}

std::u16string TelemetryUtility::GetClientOSLang() const {
    // The maximum length includes the terminator, so the string built from the array below ends at
    // the name's own end.
    std::array<win::WCHAR, win::LOCALE_NAME_MAX_LENGTH> name{};
    if (win::GetSystemDefaultLocaleName(name.data(), static_cast<int>(name.size())) == 0) {
        return {};
    }
    return std::u16string(name.data());
}

std::u16string TelemetryUtility::GetCurrentOSRegion() const {
    const win::GEOID nation = win::GetUserGeoID(win::GEOCLASS_NATION);
    const win::LANGID language = win::GetUserDefaultLangID();
    // The first call, without a buffer, only asks for the size, terminator included. Both calls
    // must use the same nation, kind of information and language, or the size may not fit the
    // name.
    const int size = win::GetGeoInfoW(nation, win::GEO_FRIENDLYNAME, nullptr, 0, language);
    if (size <= 0) {
        return {};
    }
    std::u16string name(static_cast<std::size_t>(size), u'\0');
    if (win::GetGeoInfoW(nation, win::GEO_FRIENDLYNAME, name.data(), size, language) == 0) {
        return {};
    }
    // Building from c_str() drops the terminator that size counted; returning name itself would
    // leave a NUL at its end.
    return std::u16string(name.c_str());
}

std::u16string TelemetryUtility::GetClientOSVersion() const {
    RegistryKey key(nullptr, false);
    if (!RegistryKey::OpenRegistryKey(key, RegistryKey(win::HKEY_LOCAL_MACHINE, false),
                                      CXString(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
                                      win::KEY_READ)) {
        return {};
    }
    // ReleaseId exists from Windows 10 on; earlier systems lack it and report CurrentVersion
    // instead, such as "6.1" on Windows 7.
    CXString version = key.GetStringValue(CXString(u"ReleaseId"), CXString());
    if (version.IsEmpty()) {
        version = key.GetStringValue(CXString(u"CurrentVersion"), CXString());
    }
    return textOf(version);
}

std::u16string TelemetryUtility::GetClientOSBuild() const {
    // RtlGetVersion reports the real build, while GetVersionEx may report an older one to a
    // program whose manifest doesn't name the running Windows version.
    static RtlGetVersionFunction* const getVersion =
        runtimeImport<RtlGetVersionFunction>(u"ntdll.dll", "RtlGetVersion");
    win::RTL_OSVERSIONINFOW record{};
    // The size must be set before the call, as it tells the system which form of the record it is
    // filling.
    record.dwOSVersionInfoSize = sizeof record;
    if (getVersion == nullptr || getVersion(&record) != win::STATUS_SUCCESS) {
        return {};
    }
    const std::string digits = std::to_string(record.dwBuildNumber);
    // Decimal digits are ASCII, so widening each char to one UTF-16 unit is exact: build 19045
    // becomes u"19045".
    return std::u16string(digits.begin(), digits.end());
}

// Each call makes a new GUID and stores nothing, so a caller that needs one id for a whole session
// must keep the result.
std::u16string TelemetryUtility::GetSessionId() const {
    win::GUID guid{};
    win::LPWSTR text = nullptr;
    // The text is allocated only if both calls succeed, so the early return has nothing to free.
    if (win::FAILED(win::CoCreateGuid(&guid)) || win::FAILED(win::StringFromCLSID(guid, &text))) {
        return {};
    }
    // Copied before the COM allocation is released; from here on only id is used.
    std::u16string id(text);
    win::CoTaskMemFree(text);
    // StringFromCLSID gives 38 characters in braces with capital digits. Dropping the braces and
    // lowering A to F leaves 36 characters, the same form GetCaseInsensitiveHashGuid produces.
    std::erase_if(id, [](char16_t unit) { return unit == u'{' || unit == u'}'; });
    std::transform(id.begin(), id.end(), id.begin(), [](char16_t unit) {
        return (unit >= u'A' && unit <= u'F') ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
    });
    return id;
}
