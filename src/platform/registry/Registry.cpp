/*
 * Carries out the registry's key and value calls on a shared RegistryStore. Apart from
 * RegCloseKey, the calls run their work through registryCall, inside which a handle is resolved to
 * an OpenedKey: the key's id and the rights granted when it was opened. Opening and creating check
 * the wanted access against the key and store what was granted in a new handle; calls on values
 * and enumerations then test that grant with require. Enumerations read from a snapshot tied to
 * the opened key. Creating a key and copying a tree write inside a StoreTransaction and count only
 * once it is committed.
 */
#include "platform/registry/Registry.h"

#include "platform/AccessRights.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/StoreTransaction.h"
#include "platform/registry/RegistryAccess.h"
#include "platform/registry/RegistrySecurity.h"
#include "platform/registry/RegistryText.h"

#include <cstring>
#include <new>
#include <string_view>

namespace win {
namespace {

using machine::FaultPoint;
using registry::EnumerationSnapshot;
using registry::KeyId;
using registry::OpenedKey;
using registry::RegistryStore;

// In characters, without the NUL: a name of 16383 is accepted by RegSetValueExW, one of 16384 is
// refused.
constexpr std::size_t kLongestValueName = 16383;

// From here on a null name and an empty one are the same, so callers pass optional names without a
// test. The view borrows the caller's text and must not be kept beyond the call.
std::u16string_view textOf(LPCWSTR text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

// The frame of every registry function: the fault hook first, then the work
// under the store's lock; running out of memory is an answer, not a throw.
template <class Work>
LONG registryCall(FaultPoint point, Work&& work) noexcept {
    // An injected failure returns before the lock is taken and before any argument is looked at,
    // so out parameters stay as they were.
    if (const DWORD injected = machine::takeInjectedFailure(point); injected != 0) {
        return static_cast<LONG>(injected);
    }
    try {
        return static_cast<LONG>(RegistryStore::with(work));
    } catch (...) {
        // The function is noexcept, so an exception that got past this point would end the
        // process.
        return static_cast<LONG>(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// All the bits asked for must be granted, not just one: a handle with KEY_QUERY_VALUE (0x1) asked
// for 0x9, which adds KEY_ENUMERATE_SUB_KEYS (0x8), leaves 0x1 after the mask and is denied. What
// counts is the grant made at the open, not the key's present descriptor.
DWORD require(const OpenedKey& opened, DWORD rights) {
    return (opened.granted & rights) == rights ? 0 : ERROR_ACCESS_DENIED;
}

// Copies a name with its NUL into a buffer of *length characters, as the
// enumerations do.
DWORD copyName(const std::u16string& name, LPWSTR buffer, DWORD* length) {
    // *length includes the NUL on the way in but not on the way out: "Run" needs 4 and leaves 3.
    // If the name does not fit, neither the buffer nor *length changes, so the caller has to retry
    // with a larger guess.
    if (name.size() + 1 > *length) {
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
    buffer[name.size()] = u'\0';
    *length = static_cast<DWORD>(name.size());
    return 0;
}

// Without a buffer the size alone is reported and the call succeeds; with one that is too small
// the needed size comes with ERROR_MORE_DATA and no byte is copied. Callers must have refused a
// buffer without a size, because *size is read unchecked once data is set.
DWORD copyData(const std::string& bytes, BYTE* data, DWORD* size) {
    if (data == nullptr) {
        if (size != nullptr) {
            *size = static_cast<DWORD>(bytes.size());
        }
        return 0;
    }
    if (*size < bytes.size()) {
        *size = static_cast<DWORD>(bytes.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    *size = static_cast<DWORD>(bytes.size());
    return 0;
}

// For out parameters the caller may leave null.
void setOut(DWORD* out, std::size_t value) {
    if (out != nullptr) {
        *out = static_cast<DWORD>(value);
    }
}

// Checks the right to create, makes the missing keys of path and gives the
// new key its descriptor, all in one transaction: no process ever sees the
// key without its descriptor, not even when the creator is killed midway.
DWORD createKey(RegistryStore& store, const OpenedKey& parent,
                const std::vector<std::u16string_view>& path, DWORD options,
                const SECURITY_ATTRIBUTES* attributes, KeyId& key, bool& created) {
    // The returns before the commit leave the transaction uncommitted, so a refused or failed
    // creation must not be followed by a use of key.
    StoreTransaction transaction(store);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    // The right to create is checked on the key that gets the new sub-key:
    // the handle's own key, or the deepest one that exists.
    const KeyId below = registry::RegistrySecurity::deepestExisting(store, parent.key, path);
    DWORD allowed = 0;
    // For the path A\B\C where only A exists, A is the key that gets a sub-key, so A is asked. If
    // that is the handle's own key, the rights granted at its open decide; a deeper key has no
    // handle here, so its descriptor is asked for the calling thread.
    const DWORD refused =
        below == parent.key
            ? require(parent, KEY_CREATE_SUB_KEY)
            : registry::RegistrySecurity::grantOnOpen(store, below, KEY_CREATE_SUB_KEY, allowed);
    if (refused != 0) {
        return refused;
    }
    const bool isVolatile = (options & REG_OPTION_VOLATILE) != 0;
    if (const DWORD error = store.createPath(parent.key, path, isVolatile, key, created);
        error != 0) {
        return error;
    }
    // An existing key keeps the descriptor it has; only a key made by this call is given one.
    if (created) {
        if (const DWORD error = registry::RegistrySecurity::describeNewKey(store, key, attributes);
            error != 0) {
            return error;
        }
    }
    if (const DWORD error = transaction.commit(); error != 0) {
        // createPath had already set the flag, but without the commit there is no new key to
        // report.
        created = false;
        return error;
    }
    return 0;
}

// What the calling thread may do to a key, by the key's own descriptor.
registry::KeyCheck allowedTo(RegistryStore& store, DWORD rights) {
    // The store is captured by reference, so the check must not outlive the call that made it. It
    // answers 0 or the error of the refusal; the granted rights are not needed and are dropped.
    return [&store, rights](KeyId key) {
        DWORD granted = 0;
        return registry::RegistrySecurity::grantOnOpen(store, key, rights, granted);
    };
}

} // namespace

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, DWORD desired, HKEY* result) noexcept {
    return registryCall(FaultPoint::RegOpenKeyExW, [&](RegistryStore& store) -> DWORD {
        // result is tested before it is cleared; from then on a failure leaves the caller a null
        // handle, not an old one.
        if (result == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        *result = nullptr;
        std::vector<std::u16string_view> path;
        if (!registry::splitKeyPath(textOf(subKey), path)) {
            return ERROR_BAD_PATHNAME;
        }
        OpenedKey parent;
        KeyId key = 0;
        DWORD granted = 0;
        // Each step runs only while error is still 0, so the first failure is what the caller gets
        // and no handle is made without granted access. The parent's own rights are not tested
        // with require: the access check is made on the key being opened. The other functions
        // chain their steps in the same way.
        DWORD error = registry::resolveKey(store, hKey, parent);
        error = error != 0 ? error : store.openPath(parent.key, path, key);
        error = error != 0 ? error : registry::grantAccessOnOpen(store, key, desired, granted);
        return error != 0 ? error : registry::newKeyHandle(key, granted, *result);
    });
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR subKey, DWORD, LPWSTR, DWORD options, DWORD desired,
                     const SECURITY_ATTRIBUTES* attributes, HKEY* result,
                     DWORD* disposition) noexcept {
    return registryCall(FaultPoint::RegCreateKeyExW, [&](RegistryStore& store) -> DWORD {
        // Any option bit besides these two is refused. Of the two, createKey acts on the volatile
        // bit alone.
        if (result == nullptr || (options & ~REG_OPTION_VOLATILE & ~0x4u /*backup*/) != 0) {
            return ERROR_INVALID_PARAMETER;
        }
        *result = nullptr;
        std::vector<std::u16string_view> path;
        if (!registry::splitKeyPath(textOf(subKey), path)) {
            return ERROR_BAD_PATHNAME;
        }
        OpenedKey parent;
        if (const DWORD error = registry::resolveKey(store, hKey, parent); error != 0) {
            return error;
        }
        KeyId key = 0;
        bool created = false;
        // Opening comes first so that an existing key needs neither KEY_CREATE_SUB_KEY nor a
        // transaction. Any error of openPath leads on to createKey, whose own checks then decide
        // the answer.
        if (store.openPath(parent.key, path, key) != 0) {
            const DWORD error = createKey(store, parent, path, options, attributes, key, created);
            if (error != 0) {
                return error;
            }
        }
        DWORD granted = 0;
        // A new key passes the same access check as an existing one, so the handle holds what was
        // granted for desired and not full rights merely because the caller made the key.
        DWORD error = registry::grantAccessOnOpen(store, key, desired, granted);
        error = error != 0 ? error : registry::newKeyHandle(key, granted, *result);
        // disposition is written on success only; after an error it keeps the caller's value.
        if (error == 0 && disposition != nullptr) {
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        }
        return error;
    });
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* dataSize) noexcept {
    return registryCall(FaultPoint::RegQueryValueExW, [&](RegistryStore& store) -> DWORD {
        // A buffer without a size could not be bounded, so it is refused before the handle is even
        // resolved.
        if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenedKey opened;
        DWORD error = registry::resolveKey(store, hKey, opened);
        error = error != 0 ? error : require(opened, KEY_QUERY_VALUE);
        return error != 0 ? error
                          : store.readValue(opened.key, textOf(valueName), type, data, dataSize);
    });
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data,
                    DWORD dataSize) noexcept {
    return registryCall(FaultPoint::RegSetValueExW, [&](RegistryStore& store) -> DWORD {
        // Null data is accepted with a dataSize of 0, which writes an empty value.
        if (data == nullptr && dataSize != 0) {
            return ERROR_NOACCESS;
        }
        if (textOf(valueName).size() > kLongestValueName) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenedKey opened;
        DWORD error = registry::resolveKey(store, hKey, opened);
        error = error != 0 ? error : require(opened, KEY_SET_VALUE);
        return error != 0 ? error
                          : store.writeValue(opened.key, textOf(valueName), type, data, dataSize);
    });
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR valueName) noexcept {
    return registryCall(FaultPoint::RegDeleteValueW, [&](RegistryStore& store) -> DWORD {
        OpenedKey opened;
        DWORD error = registry::resolveKey(store, hKey, opened);
        // Removing a value changes what the key holds, not the key itself, so the handle needs
        // KEY_SET_VALUE and not DELETE.
        error = error != 0 ? error : require(opened, KEY_SET_VALUE);
        return error != 0 ? error : store.deleteValue(opened.key, textOf(valueName));
    });
}

namespace {

// Serves both deletions: RegDeleteKeyW passes false for tree, SHDeleteKeyW true to take the
// sub-keys along. It expects to run inside registryCall, which supplies the store under its lock.
DWORD deleteSubKey(RegistryStore& store, HKEY hKey, LPCWSTR subKey, bool tree) {
    std::vector<std::u16string_view> path;
    if (!registry::splitKeyPath(textOf(subKey), path)) {
        return ERROR_BAD_PATHNAME;
    }
    OpenedKey parent;
    const DWORD error = registry::resolveKey(store, hKey, parent);
    // Whatever the handle, each key removed needs DELETE for the caller.
    return error != 0 ? error : store.deleteKey(parent.key, path, tree, allowedTo(store, DELETE));
}

} // namespace

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR subKey) noexcept {
    return registryCall(FaultPoint::RegDeleteKeyW, [&](RegistryStore& store) {
        return deleteSubKey(store, hKey, subKey, false);
    });
}

LONG SHDeleteKeyW(HKEY hKey, LPCWSTR subKey) noexcept {
    return registryCall(FaultPoint::SHDeleteKeyW, [&](RegistryStore& store) {
        return deleteSubKey(store, hKey, subKey, true);
    });
}

LONG RegEnumKeyExW(HKEY hKey, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                   LPWSTR keyClass, DWORD* classLength, FILETIME*) noexcept {
    return registryCall(FaultPoint::RegEnumKeyExW, [&](RegistryStore& store) -> DWORD {
        if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
            (keyClass != nullptr && classLength == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenedKey opened;
        // Set by keySnapshot and only borrowed here: nothing in this function frees it.
        EnumerationSnapshot* snapshot = nullptr;
        DWORD error = registry::resolveKey(store, hKey, opened);
        error = error != 0 ? error : require(opened, KEY_ENUMERATE_SUB_KEYS);
        error = error != 0 ? error : registry::keySnapshot(store, opened, snapshot);
        if (error != 0) {
            return error;
        }
        // Indexes start at 0, so with three sub-keys the index 3 gets ERROR_NO_MORE_ITEMS, which
        // ends a caller's loop.
        if (index >= snapshot->keyNames.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        if (const DWORD copied = copyName(snapshot->keyNames[index], name, nameLength);
            copied != 0) {
            return copied;
        }
        // The class is answered as empty. *classLength is read as the buffer's size here, so this
        // has to come before setOut overwrites it with 0; a buffer of 0 characters does not even
        // get the NUL.
        if (keyClass != nullptr && *classLength > 0) {
            keyClass[0] = u'\0';
        }
        setOut(classLength, 0);
        return 0;
    });
}

LONG RegEnumValueW(HKEY hKey, DWORD index, LPWSTR name, DWORD* nameLength, DWORD* reserved,
                   DWORD* type, BYTE* data, DWORD* dataSize) noexcept {
    return registryCall(FaultPoint::RegEnumValueW, [&](RegistryStore& store) -> DWORD {
        if (name == nullptr || nameLength == nullptr || reserved != nullptr ||
            (data != nullptr && dataSize == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenedKey opened;
        EnumerationSnapshot* snapshot = nullptr;
        DWORD error = registry::resolveKey(store, hKey, opened);
        // Listing values takes the right to query them; KEY_ENUMERATE_SUB_KEYS is for sub-keys
        // only.
        error = error != 0 ? error : require(opened, KEY_QUERY_VALUE);
        error = error != 0 ? error : registry::valueSnapshot(store, opened, snapshot);
        if (error != 0) {
            return error;
        }
        if (index >= snapshot->values.size()) {
            return ERROR_NO_MORE_ITEMS;
        }
        const registry::StoredValue& value = snapshot->values[index];
        // The name goes first: if it does not fit, type, data and dataSize are untouched. If only
        // the data does not fit, the name, its length and the type have already been written, so a
        // caller that retries must set *nameLength to the buffer's size again.
        if (const DWORD copied = copyName(value.name, name, nameLength); copied != 0) {
            return copied;
        }
        if (type != nullptr) {
            *type = value.type;
        }
        return copyData(value.data, data, dataSize);
    });
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR keyClass, DWORD* classLength, DWORD* reserved,
                      DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values,
                      DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptorSize, FILETIME*) noexcept {
    return registryCall(FaultPoint::RegQueryInfoKeyW, [&](RegistryStore& store) -> DWORD {
        if (reserved != nullptr || (keyClass != nullptr && classLength == nullptr)) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenedKey opened;
        EnumerationSnapshot* snapshot = nullptr;
        DWORD error = registry::resolveKey(store, hKey, opened);
        error = error != 0 ? error : require(opened, KEY_QUERY_VALUE);
        error = error != 0 ? error : registry::keySnapshot(store, opened, snapshot);
        // The one pointer serves both calls, so what valueSnapshot leaves in it must also carry
        // the key names taken just before; the counts below read both halves.
        error = error != 0 ? error : registry::valueSnapshot(store, opened, snapshot);
        std::vector<BYTE> security;
        bool isSet = false;
        // The descriptor is fetched only for its size in bytes.
        error = error != 0 ? error : store.keySecurity(opened.key, security, isSet);
        if (error != 0) {
            return error;
        }
        if (keyClass != nullptr && *classLength > 0) {
            keyClass[0] = u'\0';
        }
        setOut(classLength, 0);
        // The out parameters are filled after the last step that can fail, so an error leaves them
        // all unchanged. Each one may be null.
        setOut(subKeys, snapshot->keyNames.size());
        setOut(maxSubKeyLength, snapshot->longestKeyName);
        setOut(maxClassLength, 0);
        setOut(values, snapshot->values.size());
        setOut(maxValueNameLength, snapshot->longestValueName);
        setOut(maxValueLength, snapshot->longestValueData);
        setOut(securityDescriptorSize, security.size());
        return 0;
    });
}

LONG RegQueryMultipleValuesW(HKEY hKey, value_entW* entries, DWORD count, LPWSTR buffer,
                             DWORD* totalSize) noexcept {
    return registryCall(FaultPoint::RegQueryMultipleValuesW, [&](RegistryStore& store) -> DWORD {
        // No entries are needed when count is 0, but totalSize is required in every case.
        if ((entries == nullptr && count > 0) || totalSize == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        OpenedKey opened;
        DWORD error = registry::resolveKey(store, hKey, opened);
        error = error != 0 ? error : require(opened, KEY_QUERY_VALUE);
        // The buffer is declared as text but receives the data of values, so the store gets it as
        // bytes.
        return error != 0 ? error
                          : store.readValues(opened.key, entries, count,
                                             reinterpret_cast<BYTE*>(buffer), totalSize);
    });
}

LONG SHCopyKeyW(HKEY source, LPCWSTR subKey, HKEY destination, DWORD) noexcept {
    return registryCall(FaultPoint::SHCopyKeyW, [&](RegistryStore& store) -> DWORD {
        std::vector<std::u16string_view> path;
        if (destination == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        if (!registry::splitKeyPath(textOf(subKey), path)) {
            return ERROR_BAD_PATHNAME;
        }
        OpenedKey from;
        OpenedKey to;
        KeyId key = 0;
        DWORD error = registry::resolveKey(store, source, from);
        error = error != 0 ? error : registry::resolveKey(store, destination, to);
        // Both handles must hold the rights for the whole job before anything is copied: the
        // source to read values and list sub-keys, the destination to set values and create
        // sub-keys.
        error = error != 0 ? error : require(from, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS);
        error = error != 0 ? error : require(to, KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
        error = error != 0 ? error : store.openPath(from.key, path, key);
        if (error != 0) {
            return error;
        }
        // Every key read needs KEY_READ for the caller (the handle's own key
        // was checked on its open), every key written into what the
        // destination handle needs.
        const registry::KeyCheck mayRead = allowedTo(store, KEY_READ);
        // The transaction spans the whole copy, so an error or a refusal deep in the tree returns
        // without a commit and does not leave half a tree as the result.
        StoreTransaction transaction(store);
        if (transaction.error() != 0) {
            return transaction.error();
        }
        // With a handle on A and the sub-key B, key is B, which no open has checked, so its
        // descriptor is asked here. Without a sub-key the ids are equal and the check of the
        // handle above is enough.
        if (key != from.key) {
            if (const DWORD refused = mayRead(key); refused != 0) {
                return refused;
            }
        }
        // The two checks go along as callbacks, since the keys they are asked about become known
        // only while the tree is walked.
        error = store.copyTree(key, to.key, mayRead,
                               allowedTo(store, KEY_SET_VALUE | KEY_CREATE_SUB_KEY));
        return error != 0 ? error : transaction.commit();
    });
}

LONG RegOpenCurrentUser(DWORD desired, HKEY* result) noexcept {
    return registryCall(FaultPoint::RegOpenCurrentUser, [&](RegistryStore& store) -> DWORD {
        if (result == nullptr) {
            return ERROR_INVALID_PARAMETER;
        }
        *result = nullptr;
        OpenedKey hive;
        DWORD granted = 0;
        // The predefined key is resolved to the key behind it, and a handle of its own is made for
        // that key with just the rights granted for desired. Unlike HKEY_CURRENT_USER, this handle
        // has an entry in the table and has to be closed.
        DWORD error = registry::resolveKey(store, HKEY_CURRENT_USER, hive);
        error = error != 0 ? error : registry::grantAccessOnOpen(store, hive.key, desired, granted);
        return error != 0 ? error : registry::newKeyHandle(hive.key, granted, *result);
    });
}

LONG RegCloseKey(HKEY hKey) noexcept {
    // The fault hook is called by hand because this function does not pass through registryCall.
    if (const DWORD injected = machine::takeInjectedFailure(FaultPoint::RegCloseKey);
        injected != 0) {
        return static_cast<LONG>(injected);
    }
    // Closing one of these predefined keys succeeds and does nothing, so they stay usable
    // afterwards. The test comes before the table, where a value without an entry gives
    // ERROR_INVALID_HANDLE.
    if (hKey == HKEY_LOCAL_MACHINE || hKey == HKEY_CURRENT_USER || hKey == HKEY_USERS ||
        hKey == HKEY_CLASSES_ROOT) {
        return static_cast<LONG>(ERROR_SUCCESS);
    }
    // Closing needs no store: a key is closed even when the store is gone.
    return HandleTable::process().remove<registry::RegistryKeyObject>(hKey) != nullptr
               ? static_cast<LONG>(ERROR_SUCCESS)
               : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

} // namespace win
