#include "platform/kernel/ComputerName.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/RegistryFacts.h"
#include "platform/text/CodePage.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

namespace win {

namespace {

// At most MAX_COMPUTERNAME_LENGTH characters, never splitting a surrogate pair.
std::u16string cutToNetBiosLength(std::u16string name) {
    std::size_t keep = std::min<std::size_t>(name.size(), MAX_COMPUTERNAME_LENGTH);
    if (keep < name.size() && keep > 0 && name[keep - 1] >= 0xD800 && name[keep - 1] <= 0xDBFF) {
        --keep;
    }
    name.resize(keep);
    return name;
}

} // namespace

// The host name's first label in upper case (ASCII letters only; other bytes
// keep their UTF-8 meaning), cut to the NetBIOS length.
std::u16string hostNetBiosName(DWORD& error) {
    error = ERROR_NOT_FOUND;
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) != 0) {
        error = translateErrno(errno);
        return {};
    }
    std::string label(host.data());
    label = label.substr(0, label.find('.'));
    std::transform(label.begin(), label.end(), label.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; });
    if (label.empty()) {
        return {};
    }
    const int length = static_cast<int>(label.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, label.data(), length, nullptr, 0);
    std::u16string name(static_cast<std::size_t>(std::max(needed, 0)), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, label.data(), length, name.data(), needed);
    return cutToNetBiosLength(std::move(name));
}

namespace {

// The machine's name from its registry; the host's when the registry has none.
// A longer name written there is cut to the NetBIOS length, as the host's is,
// so the name always fits the buffer of MAX_COMPUTERNAME_LENGTH + 1 that
// callers size for it.
std::u16string computerName(DWORD& error) {
    std::u16string name;
    if (registry::readFactText(registry::FactHive::LocalMachine, registry::kComputerNameKey,
                               u"ComputerName", name) &&
        !name.empty()) {
        return cutToNetBiosLength(std::move(name));
    }
    return hostNetBiosName(error);
}

constexpr std::u16string_view kTcpipParametersKey =
    u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// The DNS host name from the machine's registry (where Windows keeps it); else
// the host name's first label as the host spells it.
std::u16string dnsHostName(DWORD& error) {
    std::u16string name;
    if (registry::readFactText(registry::FactHive::LocalMachine, kTcpipParametersKey, u"Hostname",
                               name) &&
        !name.empty()) {
        return name;
    }
    error = ERROR_NOT_FOUND;
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) != 0) {
        error = translateErrno(errno);
        return {};
    }
    const std::string label =
        std::string(host.data()).substr(0, std::string(host.data()).find('.'));
    const int length = static_cast<int>(label.size());
    const int needed =
        length > 0 ? MultiByteToWideChar(CP_UTF8, 0, label.data(), length, nullptr, 0) : 0;
    name.assign(static_cast<std::size_t>(std::max(needed, 0)), u'\0');
    if (needed > 0) {
        MultiByteToWideChar(CP_UTF8, 0, label.data(), length, name.data(), needed);
    }
    return name;
}

// The primary DNS suffix from the machine's registry (where Windows keeps
// it); else what follows the first label of the host's name. A machine in no
// domain has none: empty text with no error.
std::u16string dnsDomain(DWORD& error) {
    error = ERROR_SUCCESS;
    std::u16string domain;
    if (registry::readFactText(registry::FactHive::LocalMachine, kTcpipParametersKey, u"Domain",
                               domain)) {
        return domain;
    }
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) != 0) {
        return {};
    }
    const std::string_view name(host.data());
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return {};
    }
    const std::string_view suffix = name.substr(dot + 1);
    const int length = static_cast<int>(suffix.size());
    const int needed =
        length > 0 ? MultiByteToWideChar(CP_UTF8, 0, suffix.data(), length, nullptr, 0) : 0;
    domain.assign(static_cast<std::size_t>(std::max(needed, 0)), u'\0');
    if (needed > 0) {
        MultiByteToWideChar(CP_UTF8, 0, suffix.data(), length, domain.data(), needed);
    }
    return domain;
}

using NameSource = std::u16string (*)(DWORD& error);

// The buffer protocol both name functions share; tooSmall is the error of a
// buffer that cannot take the name.
BOOL copyComputerName(LPWSTR buffer, DWORD* size, DWORD tooSmall, NameSource source = &computerName,
                      bool mayBeEmpty = false) noexcept {
    if (size == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::u16string name;
    DWORD error = ERROR_SUCCESS;
    try {
        name = source(error);
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (name.empty() && !mayBeEmpty) {
        SetLastError(error);
        return FALSE;
    }
    const DWORD needed = static_cast<DWORD>(name.size() + 1);
    if (buffer == nullptr || *size < needed) {
        *size = needed;
        SetLastError(tooSmall);
        return FALSE;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = u'\0';
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

} // namespace

BOOL GetComputerNameW(LPWSTR buffer, DWORD* size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetComputerNameW)) {
        return FALSE;
    }
    return copyComputerName(buffer, size, ERROR_BUFFER_OVERFLOW);
}

BOOL GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, DWORD* size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::GetComputerNameExW)) {
        return FALSE;
    }
    if (format == ComputerNameDnsHostname || format == ComputerNamePhysicalDnsHostname) {
        return copyComputerName(buffer, size, ERROR_MORE_DATA, &dnsHostName);
    }
    if (format == ComputerNameDnsDomain || format == ComputerNamePhysicalDnsDomain) {
        return copyComputerName(buffer, size, ERROR_MORE_DATA, &dnsDomain, true);
    }
    if (format != ComputerNameNetBIOS && format != ComputerNamePhysicalNetBIOS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return copyComputerName(buffer, size, ERROR_MORE_DATA);
}

} // namespace win
