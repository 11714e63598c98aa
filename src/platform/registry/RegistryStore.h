// The emulated machine's registry store: registry.db in the machine folder,
// SQLite in WAL mode with a busy timeout, so that several processes share it
// and a killed process loses nothing that was acknowledged (synchronous NORMAL:
// a commit is in the write-ahead log before the call returns).
//
// Tables:
//   keys(id, parent, name, folded, volatile, security)  one row per key; the
//        three hive roots have fixed ids and no parent; deleting a key deletes
//        its sub-keys and values (foreign keys, ON DELETE CASCADE); ids are
//        never reused, so a handle to a deleted key finds nothing.
//   vals(key, name, folded, type, data)  one row per value, in making order.
//   meta(name, value)  the schema version and the seeding marks.
// Names are stored as given and compared by their folded form.
//
// The store is a MachineStore (connection set-up, schema version, bounded
// log, statements) kept in a MachineStoreSlot (one connection per process and
// machine folder); every operation runs under the slot's process lock
// (lock()) and answers a Windows error code. Every change is one transaction
// (StoreTransaction; a caller may join several into one).
#pragma once

#include "platform/WinTypes.h"
#include "platform/machine/MachineStore.h"
#include "platform/machine/MachineStoreSlot.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace win {
struct value_entW;
}

namespace win::registry {

using KeyId = std::int64_t;
inline constexpr KeyId kMachineHive = 1;
inline constexpr KeyId kUsersHive = 2;
inline constexpr KeyId kClassesHive = 3;

struct StoredValue {
    std::u16string name;
    DWORD type = 0;
    std::string data;
};

// Asked of a key before an operation touches it: 0 to go on, else the error
// that ends the operation (ERROR_ACCESS_DENIED) with nothing changed.
using KeyCheck = std::function<DWORD(KeyId key)>;

class RegistryStore final : public MachineStore {
public:
    // The process lock every use of the store runs under.
    static std::unique_lock<std::mutex> lock();
    // The store of the current machine folder, opened (and created and seeded)
    // when needed; call under lock(). 0 or the Windows error of the failure.
    static DWORD current(RegistryStore*& store) noexcept;
    // Runs work(store) under the lock; work answers a Windows error code and
    // may throw std::bad_alloc.
    template <class Work>
    static DWORD with(Work&& work) {
        const std::unique_lock<std::mutex> held = lock();
        RegistryStore* store = nullptr;
        if (const DWORD error = current(store); error != 0) {
            return error;
        }
        return work(*store);
    }

    // Keys. A path is the components of a sub-key path, all non-empty.
    DWORD openPath(KeyId parent, const std::vector<std::u16string_view>& path, KeyId& key);
    DWORD createPath(KeyId parent, const std::vector<std::u16string_view>& path, bool isVolatile,
                     KeyId& key, bool& created);
    // 0 when the key exists, ERROR_KEY_DELETED otherwise.
    DWORD keyExists(KeyId key);
    // The hive of a user SID under HKEY_USERS, made and seeded when missing.
    DWORD userHive(std::u16string_view sid, KeyId& hive);
    // tree false: ERROR_ACCESS_DENIED when the key has sub-keys. mayDelete is
    // asked of every key the delete removes (all of them before any goes).
    DWORD deleteKey(KeyId parent, const std::vector<std::u16string_view>& path, bool tree,
                    const KeyCheck& mayDelete);
    DWORD subKeyNames(KeyId key, std::vector<std::u16string>& names);
    // The key and every key below it, each with whether it has sub-keys.
    DWORD subTree(KeyId key, std::vector<std::pair<KeyId, bool>>& keys);
    // Copies from's values and sub-keys into to. mayRead is asked of every
    // key read below from, mayWrite of every key of to's tree that exists
    // already and gets values or sub-keys; a refusal copies nothing.
    DWORD copyTree(KeyId from, KeyId to, const KeyCheck& mayRead, const KeyCheck& mayWrite);

    // Values, with the buffer protocol of RegQueryValueExW.
    DWORD readValue(KeyId key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* size);
    DWORD readValues(KeyId key, value_entW* entries, DWORD count, BYTE* buffer, DWORD* total);
    DWORD writeValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, DWORD size);
    DWORD deleteValue(KeyId key, std::u16string_view name);
    DWORD values(KeyId key, std::vector<StoredValue>& values);

    // The key's self-relative security descriptor; isSet false (and bytes
    // empty) when none was set, so it inherits.
    DWORD keySecurity(KeyId key, std::vector<BYTE>& bytes, bool& isSet);
    // The same, and the key's parent (0 for a hive root) and name.
    DWORD keySecurity(KeyId key, std::vector<BYTE>& bytes, bool& isSet, KeyId& parent,
                      std::u16string& name);
    // Null or size 0 clears it.
    DWORD setKeySecurity(KeyId key, const BYTE* bytes, DWORD size);

    // Changes whenever this or another process changed the store, so cached
    // enumerations know when to read again.
    std::uint64_t changeStamp();
    // Removes every volatile key (a machine restart).
    DWORD dropVolatileKeys();
    // Caps the database at pages pages (0 lifts the cap), as a full disk would.
    DWORD limitPages(std::uint32_t pages);
    std::uint32_t pageCount();

    enum class Sql : std::uint8_t;

private:
    RegistryStore(std::string folder, long pid);
    static DWORD openFor(const std::string& folder, std::unique_ptr<MachineStore>& store) noexcept;
    DWORD afterSchema() override;
    SqliteStatement& statement(Sql which) noexcept;
    DWORD childOf(KeyId parent, std::u16string_view name, KeyId& child, bool& isVolatile);
    DWORD insertChild(KeyId parent, std::u16string_view name, bool isVolatile, KeyId& child);
    struct KeyTree;
    DWORD readTree(KeyId key, KeyTree& tree, const KeyCheck& mayRead);
    DWORD writeTree(const KeyTree& tree, KeyId to, const KeyCheck& mayWrite);

    static MachineStoreSlot slot_;
};

} // namespace win::registry
