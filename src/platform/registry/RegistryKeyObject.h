// What a registry key handle stands for: the key's id in the store, the
// access granted when it was opened, and the snapshots its enumerations read
// by index. A snapshot is read once and used until the store changes (its
// change stamp moves), so stepping through the sub-keys or values costs one
// look-up per step, not a new scan. Used only under the store's lock.
#pragma once

#include "platform/kernel/HandleTable.h"
#include "platform/registry/RegistryStore.h"

#include <string>
#include <vector>

namespace win::registry {

struct EnumerationSnapshot {
    KeyId key = 0;
    bool haveKeys = false;
    std::uint64_t keyStamp = 0;
    std::vector<std::u16string> keyNames;
    std::size_t longestKeyName = 0;
    bool haveValues = false;
    std::uint64_t valueStamp = 0;
    std::vector<StoredValue> values;
    std::size_t longestValueName = 0;
    std::size_t longestValueData = 0;
};

class RegistryKeyObject final : public HandleObject {
public:
    static constexpr HandleKind kKind = HandleKind::RegistryKey;

    RegistryKeyObject(KeyId key, DWORD granted) noexcept
        : HandleObject(kKind), key_(key), granted_(granted) {}

    KeyId key() const noexcept { return key_; }
    DWORD granted() const noexcept { return granted_; }
    EnumerationSnapshot& snapshot() noexcept { return snapshot_; }

private:
    KeyId key_;
    DWORD granted_;
    EnumerationSnapshot snapshot_;
};

} // namespace win::registry
