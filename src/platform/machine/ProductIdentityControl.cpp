/*
 * Keeps the product identity as three values under one key of the machine hive: the two texts and
 * a flag that says they count. Setting writes the texts, then the flag; going back to the host
 * deletes the flag alone, so the old texts stay stored but productIdentityIsSet answers false.
 */
#include "platform/machine/ProductIdentityControl.h"

#include "platform/registry/RegistryFacts.h"

#include <string_view>

namespace win::machine {
namespace {

using registry::FactHive;

constexpr std::u16string_view kSetValue = u"ProductIdentitySet";

} // namespace

BOOL setProductIdentity(LPCWSTR uuid, LPCWSTR serial) noexcept {
    // A null pointer is stored as an empty text.
    const std::u16string_view uuidText = uuid != nullptr ? uuid : u"";
    const std::u16string_view serialText = serial != nullptr ? serial : u"";
    DWORD error = registry::writeFactText(FactHive::LocalMachine, registry::kEmulatedWindowsKey,
                                          u"ProductUuid", uuidText);
    error = error != 0
                ? error
                : registry::writeFactText(FactHive::LocalMachine, registry::kEmulatedWindowsKey,
                                          u"ProductSerial", serialText);
    // The first error skips the writes after it, so the flag is raised only once both texts are
    // stored.
    error = error != 0 ? error
                       : registry::writeFactDword(FactHive::LocalMachine,
                                                  registry::kEmulatedWindowsKey, kSetValue, 1);
    return error == 0 ? TRUE : FALSE;
}

BOOL useHostProductIdentity() noexcept {
    return registry::deleteFact(FactHive::LocalMachine, registry::kEmulatedWindowsKey, kSetValue) ==
                   0
               ? TRUE
               : FALSE;
}

bool productIdentityIsSet() noexcept {
    // A missing flag and a flag of 0 both read as not set.
    DWORD set = 0;
    return registry::readFactDword(FactHive::LocalMachine, registry::kEmulatedWindowsKey, kSetValue,
                                   set) &&
           set != 0;
}

} // namespace win::machine
