/*
 * Turns key handles into key ids with granted rights, makes new handles, and serves the name and
 * value lists that enumerations read by index. resolveKey fills an OpenedKey, which the two
 * snapshot functions then take to find the cache for that key. An open handle carries its own
 * cache in its object, while predefined keys share a small static table. A cached list is used as
 * long as the store's change stamp equals the one saved with it.
 */
#include "platform/registry/RegistryAccess.h"

#include "platform/WinError.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistrySecurity.h"
#include "platform/security/ThreadIdentity.h"

#include <algorithm>
#include <array>

namespace win::registry {
namespace {

constexpr DWORD kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

// The snapshots of predefined keys, which have no handle object to hold them;
// the key id tells whose hive the current-user snapshot was read from.
std::array<EnumerationSnapshot, 4> gPredefinedSnapshots;

EnumerationSnapshot& snapshotOf(const OpenedKey& opened) {
    if (opened.object != nullptr) {
        return opened.object->snapshot();
    }
    // The slot is the key id modulo 4, so ids 1 and 5 share one. The id check below empties the
    // slot when it last served another key, which also clears haveKeys and haveValues and forces a
    // new read.
    EnumerationSnapshot& shared =
        gPredefinedSnapshots[static_cast<std::size_t>(opened.key) % gPredefinedSnapshots.size()];
    if (shared.key != opened.key) {
        shared = EnumerationSnapshot{};
        shared.key = opened.key;
    }
    return shared;
}

} // namespace

// A predefined key holds what the calling thread may do to its root; a
// thread that may do nothing still resolves it, and fails on use.
DWORD resolvePredefined(RegistryStore& store, KeyId root, OpenedKey& opened) {
    opened.key = root;
    const DWORD error = grantAccessOnOpen(store, root, MAXIMUM_ALLOWED, opened.granted);
    if (error == ERROR_ACCESS_DENIED) {
        opened.granted = 0;
        return 0;
    }
    return error;
}

DWORD resolveKey(RegistryStore& store, HKEY handle, OpenedKey& opened) {
    // Drops an object left from an earlier use: a null object is what marks a predefined key for
    // snapshotOf.
    opened = OpenedKey{};
    if (handle == HKEY_LOCAL_MACHINE) {
        return resolvePredefined(store, kMachineHive, opened);
    }
    if (handle == HKEY_USERS) {
        return resolvePredefined(store, kUsersHive, opened);
    }
    if (handle == HKEY_CLASSES_ROOT) {
        return resolvePredefined(store, kClassesHive, opened);
    }
    if (handle == HKEY_CURRENT_USER) {
        std::u16string sid;
        try {
            sid = ThreadIdentity::currentUserSidText();
        } catch (const std::bad_alloc&) {
            // Passed on so that running out of memory is not reported as a refused access; callers
            // must be ready for the exception.
            throw;
        } catch (...) {
            return ERROR_ACCESS_DENIED; // the machine's accounts cannot be read
        }
        KeyId hive = 0;
        const DWORD error = store.userHive(sid, hive);
        return error != 0 ? error : resolvePredefined(store, hive, opened);
    }
    // The shared pointer keeps the object and its snapshot alive for as long as opened does. Its
    // rights were fixed when the handle was made and are not checked again here, unlike those of a
    // predefined key.
    opened.object = HandleTable::process().find<RegistryKeyObject>(handle);
    if (opened.object == nullptr) {
        return ERROR_INVALID_HANDLE;
    }
    opened.key = opened.object->key();
    opened.granted = opened.object->granted();
    return 0;
}

DWORD grantAccessOnOpen(RegistryStore& store, KeyId key, DWORD desired, DWORD& granted) {
    // Clears only the two view bits: 0x20119 becomes 0x20019.
    return RegistrySecurity::grantOnOpen(store, key, desired & ~kViewFlags, granted);
}

DWORD newKeyHandle(KeyId key, DWORD granted, HKEY& handle) {
    handle = HandleTable::process().addAs<HKEY>(std::make_shared<RegistryKeyObject>(key, granted));
    return handle != nullptr ? 0 : ERROR_NOT_ENOUGH_MEMORY;
}

DWORD keySnapshot(RegistryStore& store, const OpenedKey& opened, EnumerationSnapshot*& snapshot) {
    EnumerationSnapshot& cached = snapshotOf(opened);
    const std::uint64_t stamp = store.changeStamp();
    if (!cached.haveKeys || cached.keyStamp != stamp) {
        // Lowered before the read, so a failure part way leaves no list that a later call would
        // take as complete.
        cached.haveKeys = false;
        if (const DWORD error = store.subKeyNames(opened.key, cached.keyNames); error != 0) {
            return error;
        }
        cached.longestKeyName = 0;
        for (const std::u16string& name : cached.keyNames) {
            cached.longestKeyName = std::max(cached.longestKeyName, name.size());
        }
        cached.keyStamp = stamp;
        cached.haveKeys = true;
    }
    // Points into the cache itself, so it must not outlive opened or the store's lock.
    snapshot = &cached;
    return 0;
}

// Keeps its own flag and stamp beside those of keySnapshot, so listing sub-keys does not load
// value data.
DWORD valueSnapshot(RegistryStore& store, const OpenedKey& opened, EnumerationSnapshot*& snapshot) {
    EnumerationSnapshot& cached = snapshotOf(opened);
    const std::uint64_t stamp = store.changeStamp();
    if (!cached.haveValues || cached.valueStamp != stamp) {
        cached.haveValues = false;
        if (const DWORD error = store.values(opened.key, cached.values); error != 0) {
            return error;
        }
        cached.longestValueName = 0;
        cached.longestValueData = 0;
        for (const StoredValue& value : cached.values) {
            // The two maxima are independent: a 3-character name with 40 bytes and an 8-character
            // name with 4 bytes give 8 and 40.
            cached.longestValueName = std::max(cached.longestValueName, value.name.size());
            cached.longestValueData = std::max(cached.longestValueData, value.data.size());
        }
        cached.valueStamp = stamp;
        cached.haveValues = true;
    }
    snapshot = &cached;
    return 0;
}

} // namespace win::registry
