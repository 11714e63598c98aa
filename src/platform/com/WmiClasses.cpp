/*
 * Builds the objects of a WMI class anew from the machine's data each time they are asked for.
 * objectsOfClass finds the class in kClasses and calls its function, which returns one object with
 * all its properties; picking the requested ones is left to the caller. A computer name or product
 * fact that cannot be had becomes nullopt, and the rest of the object is still delivered.
 */
#include "platform/com/WmiClasses.h"

#include "platform/com/WqlQuery.h"
#include "platform/kernel/ComputerName.h"
#include "platform/machine/ProductIdentityControl.h"
#include "platform/machine/WindowsVersion.h"
#include "platform/registry/RegistryFacts.h"

#include <array>
#include <fstream>
#include <string>

namespace win::wmi {
namespace {

std::u16string decimal(unsigned long value) {
    const std::string digits = std::to_string(value);
    return {digits.begin(), digits.end()};
}

std::optional<std::u16string> computerName() {
    WCHAR name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // size goes in as the room including the terminator and comes back as the length without it,
    // so the string built below holds just the name.
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) {
        return std::nullopt;
    }
    return std::u16string(name, size);
}

std::u16string architectureText(WORD machine) {
    switch (machine) {
    case 0xAA64:
        return u"ARM 64-bit Processor";
    case 0x014C:
        return u"32-bit";
    default:
        return u"64-bit";
    }
}

std::vector<ClassObject> operatingSystems() {
    const machine::WindowsVersionRecord record = machine::windowsVersion();
    // Version and BuildNumber share this text and so agree: 10, 0 and 19045 give 10.0.19045 and
    // 19045.
    const std::u16string build = decimal(record.buildNumber);
    return {{
        {u"Caption", u"Microsoft " + record.productName},
        {u"Version",
         decimal(record.majorVersion) + u"." + decimal(record.minorVersion) + u"." + build},
        {u"BuildNumber", build},
        {u"CSName", computerName()},
        {u"OSArchitecture", architectureText(record.nativeMachine)},
    }};
}

// One line of the host's DMI data (/sys/class/dmi/id), trimmed; empty when it
// cannot be read (the files are often readable by root only). WMI gives the
// UUID in upper case, the kernel in lower case.
std::u16string dmiValue(const char* name, bool upperCase) {
    std::ifstream file(std::string("/sys/class/dmi/id/") + name);
    std::string line;
    // A file that does not open and one without a line both give empty text, which sends
    // productFact on to the registry.
    if (!file || !std::getline(file, line)) {
        return {};
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) {
        line.pop_back();
    }
    std::u16string value;
    for (const char ch : line) {
        // char may be signed; without the cast a byte such as 0xC3 could be negative and slip past
        // the test below.
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 0x80) {
            return {}; // DMI strings are ASCII; anything else is not trusted
        }
        const bool lower = byte >= 'a' && byte <= 'z';
        // Small ASCII letters lie 32 above the capitals: a (97) becomes A (65).
        value.push_back(static_cast<char16_t>(upperCase && lower ? byte - 32 : byte));
    }
    return value;
}

// The machine's own value when a harness set it (machine/ProductIdentityControl.h),
// else the DMI value where readable, else the machine's own.
std::optional<std::u16string> productFact(const char* dmiName, std::u16string_view registryName,
                                          bool upperCase) {
    std::u16string value;
    if (!machine::productIdentityIsSet()) {
        value = dmiValue(dmiName, upperCase);
    }
    if (!value.empty()) {
        return value;
    }
    if (registry::readFactText(registry::FactHive::LocalMachine, registry::kEmulatedWindowsKey,
                               registryName, value)) {
        return value;
    }
    return std::nullopt;
}

std::vector<ClassObject> computerSystemProducts() {
    return {{
        {u"UUID", productFact("product_uuid", u"ProductUuid", true)},
        {u"IdentifyingNumber", productFact("product_serial", u"ProductSerial", false)},
    }};
}

// The row holds a function and not finished objects, so the machine is read at query time. A new
// class needs such a function and a row in kClasses, and its values must be text, since Get
// reports CIM_STRING for every property.
struct KnownClass {
    std::u16string_view name;
    std::vector<ClassObject> (*objects)();
};

constexpr std::array<KnownClass, 2> kClasses = {{
    {u"Win32_OperatingSystem", operatingSystems},
    {u"Win32_ComputerSystemProduct", computerSystemProducts},
}};

} // namespace

std::optional<std::vector<ClassObject>> objectsOfClass(std::u16string_view className) {
    for (const KnownClass& known : kClasses) {
        if (sameName(known.name, className)) {
            return known.objects();
        }
    }
    return std::nullopt;
}

} // namespace win::wmi
