// The registry functions' shared steps: from a key handle to the key it
// stands for, the access granted on an open, and the snapshots that
// enumerations read. Every step runs under the store's lock.
#pragma once

#include "platform/registry/RegistryKeyObject.h"
#include "platform/registry/RegistryStore.h"

#include <memory>

namespace win::registry {

struct OpenedKey {
    KeyId key = 0;
    DWORD granted = 0;
    std::shared_ptr<RegistryKeyObject> object; // null for a predefined key
};

// The key of a handle: a predefined key (HKEY_CURRENT_USER is the hive of the
// calling thread's identity), which holds the rights the thread has on its
// root, or an open handle; ERROR_INVALID_HANDLE otherwise.
DWORD resolveKey(RegistryStore& store, HKEY handle, OpenedKey& opened);

// The access an open of key for desired is granted: the check of the key's
// security descriptor against the calling thread's identity
// (RegistrySecurity.h); generic rights and MAXIMUM_ALLOWED are mapped to key
// rights, and the view flags are ignored.
DWORD grantAccessOnOpen(RegistryStore& store, KeyId key, DWORD desired, DWORD& granted);

// A new handle for key; ERROR_NOT_ENOUGH_MEMORY when none can be made.
DWORD newKeyHandle(KeyId key, DWORD granted, HKEY& handle);

// The snapshot of the opened key, read again when the store has changed.
DWORD keySnapshot(RegistryStore& store, const OpenedKey& opened, EnumerationSnapshot*& snapshot);
DWORD valueSnapshot(RegistryStore& store, const OpenedKey& opened, EnumerationSnapshot*& snapshot);

} // namespace win::registry
