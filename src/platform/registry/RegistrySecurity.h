// The security of registry keys: each key's descriptor, its check when the key
// is opened, the descriptor a new key is given, and the store behind
// GetSecurityInfo and SetSecurityInfo for keys.
//
// A key keeps in the store the descriptor it was given at creation or by
// SetSecurityInfo; its inherited entries are renewed from its parent's
// descriptor whenever it is read (unless its DACL is protected), so a change
// of a parent reaches every key below at once, as Windows' propagation does.
// A key without a stored descriptor inherits everything from its parent. The
// roots have these defaults:
//
// | root                          | owner   | DACL (all CI, inherited below)        |
// |-------------------------------|---------|---------------------------------------|
// | HKEY_LOCAL_MACHINE, CLASSES   | SYSTEM  | SYSTEM, Administrators all; Users read |
// | HKEY_USERS                    | SYSTEM  | SYSTEM, Administrators all; Users read |
// |                               |         | (not inherited)                        |
// | HKEY_USERS\<SID> (a hive)     | the SID | SYSTEM, Administrators, the SID all    |
#pragma once

#include "platform/kernel/SecurityAttributes.h"
#include "platform/registry/RegistryStore.h"
#include "platform/security/DescriptorBytes.h"

namespace win::registry {

class RegistrySecurity {
public:
    // The descriptor in force for key.
    static DWORD effectiveDescriptor(RegistryStore& store, KeyId key, DescriptorModel& descriptor);
    // The rights an open of key for desired gets for the calling thread
    // (ERROR_ACCESS_DENIED, ERROR_CANT_OPEN_ANONYMOUS, ... otherwise).
    static DWORD grantOnOpen(RegistryStore& store, KeyId key, DWORD desired, DWORD& granted);
    // Gives a key just created by the calling thread its descriptor: the
    // caller's explicit one (attributes may be null), what it inherits from
    // parent, the thread's user as owner.
    static DWORD describeNewKey(RegistryStore& store, KeyId key,
                                const SECURITY_ATTRIBUTES* attributes);
    // The deepest key of path below base that exists (base itself when none).
    static KeyId deepestExisting(RegistryStore& store, KeyId base,
                                 const std::vector<std::u16string_view>& path);
    // Stores descriptor as key's own.
    static DWORD storeDescriptor(RegistryStore& store, KeyId key,
                                 const DescriptorModel& descriptor);
};

} // namespace win::registry

namespace win {
class ObjectSecurityStore;
}

namespace win::registry {

// The store of SE_REGISTRY_KEY descriptors for GetSecurityInfo and
// SetSecurityInfo, and their named forms ("MACHINE\...", "CURRENT_USER\...",
// "USERS\...", "CLASSES_ROOT\...").
ObjectSecurityStore& registrySecurityStore() noexcept;

} // namespace win::registry
