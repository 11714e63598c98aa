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
// One connection per process and machine folder, opened on first use and
// opened again when the machine folder changes or the process forked; every
// operation runs under the process lock (lock()) and answers a Windows error
// code. Statements are prepared once per connection with bound parameters
// only. Every change is one transaction.
#pragma once

#include "platform/WinTypes.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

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

class RegistryStore {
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

    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // Keys. A path is the components of a sub-key path, all non-empty.
    DWORD openPath(KeyId parent, const std::vector<std::u16string_view>& path, KeyId& key);
    DWORD createPath(KeyId parent, const std::vector<std::u16string_view>& path, bool isVolatile,
                     KeyId& key, bool& created);
    // 0 when the key exists, ERROR_KEY_DELETED otherwise.
    DWORD keyExists(KeyId key);
    // The hive of a user SID under HKEY_USERS, made and seeded when missing.
    DWORD userHive(std::u16string_view sid, KeyId& hive);
    // tree false: ERROR_ACCESS_DENIED when the key has sub-keys.
    DWORD deleteKey(KeyId parent, const std::vector<std::u16string_view>& path, bool tree);
    DWORD subKeyNames(KeyId key, std::vector<std::u16string>& names);
    DWORD copyTree(KeyId from, KeyId to);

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
    RegistryStore(sqlite3* db, std::string folder, long pid);
    static DWORD openFor(const std::string& folder, RegistryStore*& store) noexcept;
    DWORD prepareSchema();
    sqlite3_stmt* statement(Sql which);
    DWORD fail(int code);
    DWORD execute(const char* sql);
    DWORD childOf(KeyId parent, std::u16string_view name, KeyId& child, bool& isVolatile);
    DWORD insertChild(KeyId parent, std::u16string_view name, bool isVolatile, KeyId& child);
    struct KeyTree;
    DWORD readTree(KeyId key, KeyTree& tree);
    DWORD writeTree(const KeyTree& tree, KeyId to);

    class Transaction;
    friend class Transaction;

    sqlite3* db_;
    std::string folder_;
    long pid_;
    int transactionDepth_ = 0;
    std::uint64_t localChanges_ = 0;
    std::array<sqlite3_stmt*, 32> statements_{};
};

} // namespace win::registry
