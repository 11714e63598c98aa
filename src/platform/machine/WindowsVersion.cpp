/*
 * Turns a WindowsVersionRecord into registry values and back. setWindowsVersion checks the
 * processor, then writes the kernel part and after it the product part; the first error ends the
 * chain and is returned, so values written before it stay. windowsVersion starts from a record of
 * defaults and replaces the parts it can read and understand. Both directions share the two tables
 * of names, so a name changed there changes alike what is written and what is recognised.
 */
#include "platform/machine/WindowsVersion.h"

#include "platform/WinError.h"
#include "platform/registry/RegistryFacts.h"

#include <array>
#include <string_view>
#include <utility>

namespace win::machine {
namespace {

using registry::FactHive;

// The order matters: productTypeName falls back to the first entry.
constexpr std::array<std::pair<BYTE, std::u16string_view>, 3> kProductTypes = {{
    {1, u"WinNT"},
    {2, u"LanmanNT"},
    {3, u"ServerNT"},
}};

constexpr std::array<std::pair<WORD, std::u16string_view>, 3> kArchitectures = {{
    {0x8664, u"AMD64"},
    {0x014C, u"x86"},
    {0xAA64, u"ARM64"},
}};

// Copying char by char into char16_t is a valid conversion here because std::to_string gives only
// ASCII digits for an unsigned value.
std::u16string decimal(DWORD value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

// Digits only, at most nine of them; false for anything else.
bool parseDecimal(std::u16string_view text, DWORD& value) {
    // Nine digits reach at most 999,999,999, which fits a DWORD, so the multiplication below
    // cannot wrap and needs no check of its own.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    DWORD result = 0;
    for (const char16_t digit : text) {
        if (digit < u'0' || digit > u'9') {
            return false;
        }
        result = result * 10 + static_cast<DWORD>(digit - u'0');
    }
    // Stored only once the whole text has passed. readKernelVersion relies on this: a missing or
    // malformed build number leaves the record's default in place.
    value = result;
    return true;
}

// "major.minor"
bool parseVersion(std::u16string_view text, DWORD& major, DWORD& minor) {
    const std::size_t dot = text.find(u'.');
    // Both halves go into locals first, so a text with a good major and a bad minor changes
    // neither output.
    DWORD parsedMajor = 0;
    DWORD parsedMinor = 0;
    // "10.0" gives 10 and 0. "10" has no dot and fails, and so does "6.3.1", because the split is
    // at the first dot and "3.1" is not all digits.
    if (dot == std::u16string_view::npos || !parseDecimal(text.substr(0, dot), parsedMajor) ||
        !parseDecimal(text.substr(dot + 1), parsedMinor)) {
        return false;
    }
    major = parsedMajor;
    minor = parsedMinor;
    return true;
}

// An empty result means the machine value is not in the table; setWindowsVersion uses that as its
// validity check.
std::u16string_view architectureName(WORD machine) {
    for (const auto& [value, name] : kArchitectures) {
        if (value == machine) {
            return name;
        }
    }
    return {};
}

std::u16string_view productTypeName(BYTE type) {
    for (const auto& [value, name] : kProductTypes) {
        if (value == type) {
            return name;
        }
    }
    // A type outside the table is written as "WinNT" and is not refused, unlike an unknown
    // processor.
    return kProductTypes[0].second;
}

// A value that cannot be read and one that is empty both come back as an empty string, which the
// readers here treat as "keep the default".
std::u16string text(std::u16string_view key, std::u16string_view name) {
    std::u16string value;
    return registry::readFactText(FactHive::LocalMachine, key, name, value) ? value
                                                                            : std::u16string();
}

void readKernelVersion(WindowsVersionRecord& record) {
    const auto key = registry::kCurrentVersionKey;
    registry::readFactDword(FactHive::LocalMachine, key, u"CurrentMajorVersionNumber",
                            record.majorVersion);
    registry::readFactDword(FactHive::LocalMachine, key, u"CurrentMinorVersionNumber",
                            record.minorVersion);
    parseDecimal(text(key, u"CurrentBuildNumber"), record.buildNumber);
    if (std::u16string name = text(key, u"ProductName"); !name.empty()) {
        record.productName = std::move(name);
    }
}

void readProductFacts(WindowsVersionRecord& record) {
    const std::u16string type = text(registry::kProductOptionsKey, u"ProductType");
    // The comparison is exact, including case. A text that matches no entry leaves the default, as
    // does the architecture loop below.
    for (const auto& [value, name] : kProductTypes) {
        if (type == name) {
            record.productType = value;
        }
    }
    const std::u16string architecture = text(registry::kEnvironmentKey, u"PROCESSOR_ARCHITECTURE");
    for (const auto& [value, name] : kArchitectures) {
        if (architecture == name) {
            record.nativeMachine = value;
        }
    }
    // The result can be ignored because a failed parse leaves both declared fields as they were.
    parseVersion(text(registry::kEmulatedWindowsKey, u"DeclaredCompatibility"),
                 record.declaredMajorVersion, record.declaredMinorVersion);
    DWORD suite = record.suiteMask;
    if (registry::readFactDword(FactHive::LocalMachine, registry::kEmulatedWindowsKey, u"SuiteMask",
                                suite)) {
        // The registry holds 32 bits but the record 16, so the upper half is dropped: 0x00010100
        // becomes 0x0100.
        record.suiteMask = static_cast<WORD>(suite);
    }
}

// Windows keeps "6.3" as the CurrentVersion text of every kernel after it.
std::u16string currentVersionText(const WindowsVersionRecord& record) {
    // So 10.0 and 6.3 both give "6.3", while 6.1 is written as itself, "6.1". The real version is
    // in the separate major and minor values, which are the ones readKernelVersion reads.
    if (record.majorVersion > 6 || (record.majorVersion == 6 && record.minorVersion >= 3)) {
        return u"6.3";
    }
    return decimal(record.majorVersion) + u"." + decimal(record.minorVersion);
}

DWORD writeKernelVersion(const WindowsVersionRecord& record) {
    const auto key = registry::kCurrentVersionKey;
    // Kept in a named string because the list below holds only views of it, which must stay valid
    // until the loop ends.
    const std::u16string build = decimal(record.buildNumber);
    const std::u16string installation = record.productType == 1 ? u"Client" : u"Server";
    DWORD error = registry::writeFactDword(FactHive::LocalMachine, key,
                                           u"CurrentMajorVersionNumber", record.majorVersion);
    error = error != 0
                ? error
                : registry::writeFactDword(FactHive::LocalMachine, key,
                                           u"CurrentMinorVersionNumber", record.minorVersion);
    // The build goes under two names, of which readKernelVersion reads CurrentBuildNumber.
    // InstallationType is derived from the product type and is not read back.
    for (const auto& [name, value] :
         {std::pair<std::u16string_view, std::u16string_view>{u"CurrentBuildNumber", build},
          {u"CurrentBuild", build},
          {u"ProductName", record.productName},
          {u"InstallationType", installation}}) {
        // Once error is set, the remaining rounds write nothing and carry the first error through
        // to the return.
        error =
            error != 0 ? error : registry::writeFactText(FactHive::LocalMachine, key, name, value);
    }
    return error != 0 ? error
                      : registry::writeFactText(FactHive::LocalMachine, key, u"CurrentVersion",
                                                currentVersionText(record));
}

DWORD writeProductFacts(const WindowsVersionRecord& record) {
    const std::u16string declared =
        decimal(record.declaredMajorVersion) + u"." + decimal(record.declaredMinorVersion);
    DWORD error = registry::writeFactText(FactHive::LocalMachine, registry::kProductOptionsKey,
                                          u"ProductType", productTypeName(record.productType));
    // The name cannot be empty here, since setWindowsVersion has already refused machines outside
    // the table.
    error = error != 0 ? error
                       : registry::writeFactText(FactHive::LocalMachine, registry::kEnvironmentKey,
                                                 u"PROCESSOR_ARCHITECTURE",
                                                 architectureName(record.nativeMachine));
    error = error != 0
                ? error
                : registry::writeFactText(FactHive::LocalMachine, registry::kEmulatedWindowsKey,
                                          u"DeclaredCompatibility", declared);
    return error != 0
               ? error
               : registry::writeFactDword(FactHive::LocalMachine, registry::kEmulatedWindowsKey,
                                          u"SuiteMask", record.suiteMask);
}

} // namespace

DWORD setWindowsVersion(const WindowsVersionRecord& record) noexcept {
    // Must come before the first write, so that a refused record leaves the registry as it was.
    if (architectureName(record.nativeMachine).empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    try {
        const DWORD error = writeKernelVersion(record);
        return error != 0 ? error : writeProductFacts(record);
    } catch (...) {
        // The function is noexcept, so an exception from building the strings would end the
        // process if it were not turned into an error here.
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

WindowsVersionRecord windowsVersion() noexcept {
    WindowsVersionRecord record;
    try {
        readKernelVersion(record);
        readProductFacts(record);
    } catch (...) {
        // An exception may come after some fields were read; a fresh record avoids returning a mix
        // of registry values and defaults.
        return WindowsVersionRecord{};
    }
    return record;
}

} // namespace win::machine
