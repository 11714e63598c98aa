#include "hosting/CorvanePlatformUtilities.h"

#include "errors/DebugUtilities.h"
#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/network/NameResolution.h"
#include "platform/security/UserName.h"
#include "text/CPStringUtils.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr win::BYTE kWorkstation = win::VER_NT_WORKSTATION;
// The first build of Windows 11 on the 10.0 kernel.
constexpr win::DWORD kFirstWindows11Build = 22000;

std::optional<win::OSVERSIONINFOEXW> runningVersion() {
    win::OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!win::GetVersionExW(&info)) {
        return std::nullopt;
    }
    return info;
}

// The desktop family by version, then the server names of the 6.x kernels.
std::string_view shortNameOf(const win::OSVERSIONINFOEXW& version) {
    const win::DWORD major = version.dwMajorVersion;
    const win::DWORD minor = version.dwMinorVersion;
    if (major == 6 && version.wProductType != kWorkstation) {
        return minor <= 1 ? "WinServer2008" : "WinServer2012";
    }
    if (major >= 10) {
        const bool windows11 = major == 10 && version.wProductType == kWorkstation &&
                               version.dwBuildNumber >= kFirstWindows11Build;
        return windows11 ? "Win11" : "Win10";
    }
    if (major == 6 && minor >= 3) {
        return "Win81";
    }
    if (major == 6 && minor == 2) {
        return "Win8";
    }
    if (major == 6 && minor == 1) {
        return "Win7";
    }
    return "Unknown";
}

std::string_view architectureNameOf(win::USHORT machine) {
    switch (machine) {
    case win::IMAGE_FILE_MACHINE_I386:
        return "x86";
    case win::IMAGE_FILE_MACHINE_AMD64:
        return "x64";
    case win::IMAGE_FILE_MACHINE_ARM64:
        return "ARM64";
    default:
        return "<Unknown Arch!>";
    }
}

std::vector<std::string_view> splitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

bool isDigitsOnly(std::string_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Four dot-separated digit groups; the size of the numbers is not checked.
bool looksLikeIPv4(std::string_view text) {
    const std::vector<std::string_view> parts = splitAtDots(text);
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), isDigitsOnly);
}

bool looksLikeIPv6(std::string_view text) {
    return splitAtDots(text).size() != 4 && std::count(text.begin(), text.end(), ':') > 2;
}

bool isBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// The numeric text of the host name's first IPv4 address; empty when it has none.
std::string resolveToIPv4Text(const std::string& hostName) {
    if (isBlank(hostName)) {
        return {};
    }
    const std::u16string name = CPStringUtils::widenTo_wstringForLowLevelUtilities(hostName);
    win::ADDRINFOW hints{};
    hints.ai_family = win::AF_INET;
    win::ADDRINFOW* list = nullptr;
    if (win::GetAddrInfoW(name.c_str(), nullptr, &hints, &list) != 0) {
        return {};
    }
    win::WCHAR text[win::NI_MAXHOST] = {};
    const int status = win::GetNameInfoW(list->ai_addr, static_cast<int>(list->ai_addrlen), text,
                                         win::NI_MAXHOST, nullptr, 0, win::NI_NUMERICHOST);
    win::FreeAddrInfoW(list);
    if (status != 0) {
        return {};
    }
    std::string address = CPStringUtils::narrowToStdString(std::u16string(text));
    return isBlank(address) ? std::string() : address;
}

} // namespace

CorvanePlatformUtilities::~CorvanePlatformUtilities() = default;

std::string CorvanePlatformUtilities::getComputerNameForLowLevelUtilities() const {
    win::WCHAR name[win::MAX_COMPUTERNAME_LENGTH + 1] = {};
    win::DWORD size = win::MAX_COMPUTERNAME_LENGTH + 1;
    if (!win::GetComputerNameW(name, &size)) {
        DebugUtilities::reportErrorForLowLevelUtilities(
            "::GetComputerName() failed: " +
                DebugUtilities::formatLastErrorDisplayString(win::GetLastError(), true),
            "QuorvelPlatformUtilities::getComputerNameForLowLevelUtilities() Failed");
        return {};
    }
    return CPStringUtils::narrowToStdStringForLowLevelUtilities(name, size);
}

std::string CorvanePlatformUtilities::GetCurrentOSName() const {
    const std::optional<win::OSVERSIONINFOEXW> version = runningVersion();
    return std::string(version ? shortNameOf(*version) : "Unknown");
}

win::DWORD CorvanePlatformUtilities::GetCurrentOSBuild() const {
    const std::optional<win::OSVERSIONINFOEXW> version = runningVersion();
    return version ? version->dwBuildNumber : 0;
}

std::string CorvanePlatformUtilities::GetOsArchitectureName() const {
    win::USHORT processMachine = win::IMAGE_FILE_MACHINE_UNKNOWN;
    win::USHORT nativeMachine = win::IMAGE_FILE_MACHINE_UNKNOWN;
    win::IsWow64Process2(win::GetCurrentProcess(), &processMachine, &nativeMachine);
    return std::string(architectureNameOf(nativeMachine));
}

std::string CorvanePlatformUtilities::GetCurrentUserName() const {
    std::u16string name(win::UNLEN + 1, u'\0');
    win::DWORD size = static_cast<win::DWORD>(name.size());
    if (!win::GetUserNameW(name.data(), &size)) {
        if (win::GetLastError() != win::ERROR_INSUFFICIENT_BUFFER) {
            return {};
        }
        name.assign(size, u'\0');
        if (!win::GetUserNameW(name.data(), &size)) {
            return {};
        }
    }
    name.resize(size > 0 ? size - 1 : 0);
    return name.empty() ? std::string() : CPStringUtils::narrowToStdString(name);
}

std::string
CorvanePlatformUtilities::GetIpAddressFromIpOrHostName(const std::string& ipOrHostName) const {
    try {
        if (looksLikeIPv4(ipOrHostName) || looksLikeIPv6(ipOrHostName)) {
            return ipOrHostName;
        }
        return resolveToIPv4Text(ipOrHostName);
    } catch (...) {
        return {};
    }
}

constinit CorvanePlatformUtilitiesHolder gCorvanePlatformUtilitiesHolder;
constinit IPlatformUtilities& gGlobalPlatformUtilitiesRef =
    gCorvanePlatformUtilitiesHolder.platform;
