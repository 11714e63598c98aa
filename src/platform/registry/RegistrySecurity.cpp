/*
 * Works out which descriptor is in force for a key, checks opens against it and gives new keys
 * theirs. The store holds only what each key was given itself; effectiveDescriptor climbs from the
 * key to its root and combines these pieces on the way down, anew on each call. grantOnOpen feeds
 * the result to the access check. describeNewKey feeds the parent's result, the caller's
 * descriptor and the thread's token to the inheritance rules and saves the outcome through
 * storeDescriptor.
 */
#include "platform/registry/RegistrySecurity.h"

#include "platform/WinError.h"
#include "platform/security/AccessCheck.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/SecurityInheritance.h"
#include "platform/security/ThreadIdentity.h"

#include <utility>
#include <vector>

namespace win::registry {
namespace {

// These bits choose a registry view and are no access rights, so grantOnOpen masks them out before
// the check.
constexpr DWORD kViewFlags = 0x0300; // KEY_WOW64_32KEY | KEY_WOW64_64KEY

DescriptorModel rootDescriptor(KeyId root) {
    DescriptorModel model;
    model.owner = wellknown::localSystem();
    model.group = wellknown::localSystem();
    model.daclPresent = true;
    model.dacl = AclModel{};
    // Without the inherit flag the entries of the users root, read access for Users among them,
    // stay on that key and do not reach the hives below it.
    const BYTE inherit = root == kUsersHive ? 0 : CONTAINER_INHERIT_ACE;
    model.dacl->entries.emplace_back(ACCESS_ALLOWED_ACE_TYPE, inherit, KEY_ALL_ACCESS,
                                     wellknown::localSystem());
    model.dacl->entries.emplace_back(ACCESS_ALLOWED_ACE_TYPE, inherit, KEY_ALL_ACCESS,
                                     wellknown::administrators());
    model.dacl->entries.emplace_back(ACCESS_ALLOWED_ACE_TYPE, inherit, KEY_READ,
                                     wellknown::users());
    return model;
}

DescriptorModel hiveDescriptor(const Sid& user) {
    DescriptorModel model;
    model.owner = user;
    model.group = user;
    model.daclPresent = true;
    model.dacl = AclModel{};
    for (const Sid& trustee : {wellknown::localSystem(), wellknown::administrators(), user}) {
        model.dacl->entries.emplace_back(ACCESS_ALLOWED_ACE_TYPE, CONTAINER_INHERIT_ACE,
                                         KEY_ALL_ACCESS, trustee);
    }
    return model;
}

// One key of the chain as read from the store, held until the climb is over because descriptors
// can only be combined from the root down.
struct Level {
    std::vector<BYTE> stored;
    bool isSet = false;
    KeyId key = 0;
    KeyId parent = 0;
    std::u16string name;
};

} // namespace

DWORD RegistrySecurity::effectiveDescriptor(RegistryStore& store, KeyId key,
                                            DescriptorModel& descriptor) {
    // The chain from key up to its root, then the descriptors down again.
    std::vector<Level> chain;
    // A root's parent comes back as 0, which ends the climb. The chain then has the key itself at
    // the front and its root at the back.
    for (KeyId at = key; at != 0;) {
        Level level;
        level.key = at;
        if (const DWORD error =
                store.keySecurity(at, level.stored, level.isSet, level.parent, level.name);
            error != 0) {
            return error;
        }
        at = level.parent;
        chain.push_back(std::move(level));
        // Keeps a parent cycle in a damaged file from looping for ever: a chain of 1024 keys
        // passes, the 1025th ends the climb.
        if (chain.size() > 1024) {
            return ERROR_REGISTRY_CORRUPT;
        }
    }
    std::optional<DescriptorModel> current;
    for (auto level = chain.rbegin(); level != chain.rend(); ++level) {
        std::optional<DescriptorModel> own;
        if (level->isSet) {
            own = DescriptorBytes::parseSelfRelative(level->stored.data(), level->stored.size());
            if (!own) {
                return ERROR_REGISTRY_CORRUPT;
            }
        }
        // The first turn is the root, which has nothing to inherit: a stored descriptor replaces
        // the default whole.
        if (!current) {
            current = own ? *own : rootDescriptor(level->key);
        } else if (own) {
            // At this point current still holds the parent's effective descriptor, from which the
            // key's inherited entries are renewed.
            current = SecurityInheritance::reinherit(*own, *current, true);
        } else if (level->parent == kUsersHive) {
            // Reached only for a hive with no descriptor of its own. It takes the default for the
            // SID its name spells instead of inheriting; a name that does not parse as a SID gets
            // the default of the users root.
            const std::optional<Sid> user = Sid::fromText(level->name);
            current = user ? hiveDescriptor(*user) : rootDescriptor(kUsersHive);
        } else {
            // Starts from an empty DACL with the parent's owner and group, so that everything the
            // key ends up with comes from above.
            DescriptorModel inherited;
            inherited.owner = current->owner;
            inherited.group = current->group;
            inherited.daclPresent = true;
            inherited.dacl = AclModel{};
            current = SecurityInheritance::reinherit(inherited, *current, true);
        }
    }
    // The chain is empty only for key 0, which describeNewKey passes when the key it describes is
    // itself a root.
    descriptor = current.value_or(rootDescriptor(kMachineHive));
    return 0;
}

DWORD RegistrySecurity::grantOnOpen(RegistryStore& store, KeyId key, DWORD desired,
                                    DWORD& granted) {
    granted = 0;
    DescriptorModel descriptor;
    if (const DWORD error = effectiveDescriptor(store, key, descriptor); error != 0) {
        return error;
    }
    return ObjectAccessCheck::checkForCallingThread(descriptor, desired & ~kViewFlags,
                                                    mappings::kRegistryKey, granted);
}

DWORD RegistrySecurity::describeNewKey(RegistryStore& store, KeyId key,
                                       const SECURITY_ATTRIBUTES* attributes) {
    std::vector<BYTE> ignored;
    bool isSet = false;
    KeyId parent = 0;
    std::u16string name;
    // Only the parent is wanted from this read. The key's row has to exist by now, or the call
    // ends with ERROR_KEY_DELETED.
    if (const DWORD error = store.keySecurity(key, ignored, isSet, parent, name); error != 0) {
        return error;
    }
    DescriptorModel parentDescriptor;
    if (const DWORD error = effectiveDescriptor(store, parent, parentDescriptor); error != 0) {
        return error;
    }
    std::optional<DescriptorModel> explicitDescriptor;
    if (attributes != nullptr && attributes->lpSecurityDescriptor != nullptr) {
        explicitDescriptor = DescriptorBytes::parseInMemory(attributes->lpSecurityDescriptor);
        // A descriptor that cannot be parsed is an error; going on without it would quietly give
        // the key inherited rights in place of those asked for.
        if (!explicitDescriptor) {
            return ERROR_INVALID_SECURITY_DESCR;
        }
    }
    const DescriptorModel descriptor = SecurityInheritance::forNewObject(
        &parentDescriptor, explicitDescriptor ? &*explicitDescriptor : nullptr, true,
        *ThreadIdentity::effectiveToken());
    return storeDescriptor(store, key, descriptor);
}

// Opens ever longer prefixes of path from base. For A\B\C with only A\B present, A and A\B open,
// A\B\C fails and the key of A\B is returned. Whatever the error, the first failure ends the walk.
KeyId RegistrySecurity::deepestExisting(RegistryStore& store, KeyId base,
                                        const std::vector<std::u16string_view>& path) {
    KeyId deepest = base;
    std::vector<std::u16string_view> prefix;
    for (const std::u16string_view part : path) {
        prefix.push_back(part);
        KeyId key = 0;
        if (store.openPath(base, prefix, key) != 0) {
            break;
        }
        deepest = key;
    }
    return deepest;
}

DWORD RegistrySecurity::storeDescriptor(RegistryStore& store, KeyId key,
                                        const DescriptorModel& descriptor) {
    const std::vector<BYTE> bytes = DescriptorBytes::buildSelfRelative(descriptor);
    return store.setKeySecurity(key, bytes.data(), static_cast<DWORD>(bytes.size()));
}

} // namespace win::registry
