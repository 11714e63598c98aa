// The emulated machine's facts that Windows keeps in the registry, written
// into a new store (machine) or a new user hive (user) with their defaults
// (EmulatedMachineFacts.h), so that a test changes them by writing the
// registry. Called inside the store's transaction that makes the store or hive.
#pragma once

#include "platform/WinTypes.h"
#include "platform/registry/RegistryStore.h"

#include <string_view>

namespace win::registry {

DWORD seedMachineFacts(RegistryStore& store);
// sid: the user SID text the hive belongs to.
DWORD seedUserFacts(RegistryStore& store, KeyId hive, std::u16string_view sid);

} // namespace win::registry
