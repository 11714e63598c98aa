/*
 * Keeps the registry in an SQLite file: a table of keys linked by parent id, one of values and one
 * of marks. An operation borrows a prepared statement, binds, steps it and turns the outcome into
 * a Win32 error, where the end of rows without a row means not found or deleted and other codes go
 * through fail. Changes of several steps run in a StoreTransaction and reach commit only when
 * every step succeeded. Names are looked up in folded form and listed as first written. A store
 * made through slot_ is seeded once by afterSchema.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/WinError.h"
#include "platform/machine/MachineStoreSlot.h"
#include "platform/machine/SqliteStatementUse.h"
#include "platform/machine/StoreTransaction.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistrySeed.h"
#include "platform/registry/RegistryText.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>
#include <limits>

namespace win::registry {

// Each enumerator is the index of its SQL text in kStatements, so both lists have to keep the same
// order. Count stays last, since it serves as the number of statements.
enum class RegistryStore::Sql : std::uint8_t {
    FindChild,
    InsertChild,
    KeyVolatile,
    HasChildren,
    DeleteKey,
    ChildNames,
    ChildRows,
    ReadValue,
    UpsertValue,
    DeleteValue,
    Values,
    GetSecurity,
    SetSecurity,
    DataVersion,
    DropVolatile,
    MetaGet,
    MetaSet,
    SubTree,
    PageCount,
    Count,
};

namespace {

// In the order of Sql. The size check below notices an entry added to one list alone, but not two
// that are swapped. The methods bind parameters by the numbers written here and read columns by
// position from 0, so a changed column list has to be followed by its readers.
constexpr const char* kStatements[] = {
    "SELECT id, volatile FROM keys WHERE parent = ?1 AND folded = ?2",
    "INSERT INTO keys(parent, name, folded, volatile) VALUES(?1, ?2, ?3, ?4)",
    "SELECT volatile FROM keys WHERE id = ?1",
    "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1",
    "DELETE FROM keys WHERE id = ?1",
    "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded",
    "SELECT id, name, volatile FROM keys WHERE parent = ?1 ORDER BY folded",
    "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2",
    ("INSERT INTO vals(key, name, folded, type, data) VALUES(?1, ?2, ?3, ?4, ?5) "
     "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data"),
    "DELETE FROM vals WHERE key = ?1 AND folded = ?2",
    "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY rowid",
    "SELECT security, parent, name FROM keys WHERE id = ?1",
    "UPDATE keys SET security = ?2 WHERE id = ?1",
    "PRAGMA data_version",
    "DELETE FROM keys WHERE volatile = 1",
    "SELECT value FROM meta WHERE name = ?1",
    "INSERT OR REPLACE INTO meta(name, value) VALUES(?1, ?2)",
    ("WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL"
     " SELECT k.id FROM keys k JOIN tree t ON k.parent = t.id)"
     " SELECT id, EXISTS(SELECT 1 FROM keys c WHERE c.parent = tree.id) FROM tree"),
    "PRAGMA page_count",
};
static_assert(std::size(kStatements) == static_cast<std::size_t>(RegistryStore::Sql::Count));

// Step 1 is written so that it also takes up a file made before the schema
// had a version.
constexpr const char* kSchemaSteps[] = {
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, folded TEXT NOT NULL,"
    " volatile INTEGER NOT NULL DEFAULT 0, security BLOB);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, folded);"
    "CREATE INDEX IF NOT EXISTS keys_volatile ON keys(volatile) WHERE volatile = 1;"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,"
    " name TEXT NOT NULL, folded TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " UNIQUE(key, folded));"
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO keys(id, parent, name, folded) VALUES"
    " (1, NULL, 'MACHINE', 'MACHINE'), (2, NULL, 'USERS', 'USERS'),"
    " (3, NULL, 'CLASSES', 'CLASSES');",
};

// The row in meta that tells afterSchema the facts are in place. Only its presence counts; the
// value is never read.
constexpr std::string_view kMachineSeeded = "machine-seeded";

// RegQueryMultipleValuesW takes at most 1 MiB of value entries.
constexpr DWORD kMostValueEntries = (1u << 20) / sizeof(value_entW);

// What the registry reports for SQLite's failures of its own: a damaged
// file, a key deleted under a handle.
constexpr MachineDatabase::Errors kErrors{
    .ioFailure = ERROR_REGISTRY_IO_FAILED,
    .ioAccessDenied = true,
    .corrupt = ERROR_REGISTRY_CORRUPT,
    .constraint = ERROR_KEY_DELETED, // a row whose key was deleted meanwhile
    .tooBig = ERROR_INVALID_PARAMETER,
    .other = ERROR_REGISTRY_IO_FAILED,
};

constexpr MachineStore::Layout kLayout{
    .fileName = "registry.db",
    .errors = kErrors,
    .schemaSteps = kSchemaSteps,
    .statements = kStatements,
};

using Use = SqliteStatementUse;

} // namespace

// constinit has the slot set up at compile time, so it can be used from other files' initialisers
// whatever their order. openFor is what it is given for making a store.
constinit MachineStoreSlot RegistryStore::slot_(&RegistryStore::openFor);

std::unique_lock<std::mutex> RegistryStore::lock() {
    return slot_.lock();
}

DWORD RegistryStore::current(RegistryStore*& store) noexcept {
    MachineStore* opened = nullptr;
    const DWORD error = slot_.current(opened);
    // Valid because openFor, the slot's maker, hands out RegistryStore objects only. A null
    // pointer stays null through the cast.
    store = static_cast<RegistryStore*>(opened);
    return error;
}

RegistryStore::RegistryStore(std::string folder, long pid)
    : MachineStore(kLayout, std::move(folder), pid) {}

DWORD RegistryStore::openFor(const std::string& folder,
                             std::unique_ptr<MachineStore>& store) noexcept {
    try {
        std::unique_ptr<RegistryStore> opened(
            new RegistryStore(folder, static_cast<long>(::getpid())));
        // The caller's pointer is set only after open succeeds; a store that fails to open is
        // destroyed on return.
        if (const DWORD error = opened->open(); error != 0) {
            return error;
        }
        store = std::move(opened);
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Seeds the machine's facts once. The mark is written after the facts, so finding it means they
// were all written, and a later opening leaves alone what has been changed since.
DWORD RegistryStore::afterSchema() {
    bool seeded = false;
    {
        // The block gives the statement back before seeding starts to write.
        Use get(statement(Sql::MetaGet));
        if (!get) {
            return lastFailure();
        }
        get.bind(1, kMachineSeeded);
        const int code = get.step();
        if (code != SQLITE_ROW && code != SQLITE_DONE) {
            return fail(code);
        }
        seeded = code == SQLITE_ROW;
    }
    if (seeded) {
        return 0;
    }
    if (const DWORD error = seedMachineFacts(*this); error != 0) {
        return error;
    }
    Use set(statement(Sql::MetaSet));
    if (!set) {
        return lastFailure();
    }
    set.bind(1, kMachineSeeded).bind(2, std::int64_t{1});
    const int code = set.step();
    return code == SQLITE_DONE ? 0 : fail(code);
}

SqliteStatement& RegistryStore::statement(Sql which) noexcept {
    return MachineStore::statement(static_cast<std::size_t>(which));
}

// Finds at most one row, as parent and folded name are unique together. child and isVolatile are
// written only on success. ERROR_FILE_NOT_FOUND does not tell an absent child from an absent
// parent; a caller that needs to know asks keyExists.
DWORD RegistryStore::childOf(KeyId parent, std::u16string_view name, KeyId& child,
                             bool& isVolatile) {
    const std::string folded = foldedName(name);
    Use find(statement(Sql::FindChild));
    if (!find) {
        return lastFailure();
    }
    find.bind(1, parent).bind(2, folded);
    const int code = find.step();
    if (code == SQLITE_ROW) {
        child = find.integer(0);
        isVolatile = find.integer(1) != 0;
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : fail(code);
}

// Keeps the name twice: as given, for listing, and folded, for look-up and uniqueness. The caller
// looks for the child first, because a duplicate would break the unique index and come back as
// ERROR_KEY_DELETED, the code kErrors has for constraint failures.
DWORD RegistryStore::insertChild(KeyId parent, std::u16string_view name, bool isVolatile,
                                 KeyId& child) {
    const std::string stored = toStoredText(name);
    const std::string folded = foldedName(name);
    Use insert(statement(Sql::InsertChild));
    if (!insert) {
        return lastFailure();
    }
    insert.bind(1, parent).bind(2, stored).bind(3, folded).bind(4, isVolatile ? 1 : 0);
    const int code = insert.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    // This is the id of the latest insert on the connection, so it has to be fetched before
    // another one runs.
    child = sqlite3_last_insert_rowid(connection());
    return 0;
}

DWORD RegistryStore::keyExists(KeyId key) {
    Use query(statement(Sql::KeyVolatile));
    if (!query) {
        return lastFailure();
    }
    query.bind(1, key);
    const int code = query.step();
    // The volatile flag itself is not used; whether a row comes back is the answer.
    return code == SQLITE_ROW ? 0 : code == SQLITE_DONE ? ERROR_KEY_DELETED : fail(code);
}

DWORD RegistryStore::openPath(KeyId parent, const std::vector<std::u16string_view>& path,
                              KeyId& key) {
    KeyId at = parent;
    for (const std::u16string_view component : path) {
        bool isVolatile = false;
        // at goes in by value as the parent and comes back as the child found, so each step starts
        // from the key the last one reached.
        if (const DWORD error = childOf(at, component, at, isVolatile); error != 0) {
            // If the starting key itself is gone, its children are gone too; the caller then gets
            // the error for a dead handle, not the one for a wrong path.
            if (error == ERROR_FILE_NOT_FOUND && keyExists(parent) != 0) {
                return ERROR_KEY_DELETED;
            }
            return error;
        }
    }
    // With no component no look-up has run, so a deleted parent would go unnoticed without this
    // check.
    if (path.empty()) {
        if (const DWORD error = keyExists(parent); error != 0) {
            return error;
        }
    }
    key = at;
    return 0;
}

// Opens the keys of path that exist and creates the others; created tells whether at least one was
// new. key is set only after the commit, so an error leaves it as it was.
DWORD RegistryStore::createPath(KeyId parent, const std::vector<std::u16string_view>& path,
                                bool isVolatile, KeyId& key, bool& created) {
    created = false;
    // This may run within a transaction that is already under way, as when userHive seeds a hive
    // or copyTree writes keys.
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    bool atVolatile = false;
    {
        Use query(statement(Sql::KeyVolatile));
        if (!query) {
            return lastFailure();
        }
        query.bind(1, parent);
        const int code = query.step();
        if (code != SQLITE_ROW) {
            return code == SQLITE_DONE ? ERROR_KEY_DELETED : fail(code);
        }
        atVolatile = query.integer(0) != 0;
    }
    KeyId at = parent;
    for (const std::u16string_view component : path) {
        KeyId child = 0;
        bool childVolatile = false;
        const DWORD found = childOf(at, component, child, childVolatile);
        if (found == ERROR_FILE_NOT_FOUND) {
            // A lasting key below a volatile one would vanish with it, since deleting a key
            // cascades to its sub-keys. With A volatile and B absent, creating A\B as a lasting
            // key therefore fails.
            if (atVolatile && !isVolatile) {
                return ERROR_CHILD_MUST_BE_VOLATILE;
            }
            if (const DWORD error = insertChild(at, component, isVolatile, child); error != 0) {
                return error;
            }
            // The new key is the parent of the next component, so its volatility is what the next
            // turn has to check.
            childVolatile = isVolatile;
            created = true;
        } else if (found != 0) {
            return found;
        }
        at = child;
        atVolatile = childVolatile;
    }
    if (const DWORD error = transaction.commit(); error != 0) {
        // Without the commit no key was made, whatever the loop noted.
        created = false;
        return error;
    }
    key = at;
    return 0;
}

DWORD RegistryStore::userHive(std::u16string_view sid, KeyId& hive) {
    bool isVolatile = false;
    // A hive that exists is returned from this first look-up without a write transaction.
    const DWORD found = childOf(kUsersHive, sid, hive, isVolatile);
    if (found != ERROR_FILE_NOT_FOUND) {
        return found;
    }
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    // Another process may have made it between the look-up and the lock.
    if (childOf(kUsersHive, sid, hive, isVolatile) == 0) {
        return transaction.commit();
    }
    if (const DWORD error = insertChild(kUsersHive, sid, false, hive); error != 0) {
        return error;
    }
    // Seeded in the transaction that inserts the hive, so that the hive and its facts become
    // visible to other processes together.
    if (const DWORD error = seedUserFacts(*this, hive, sid); error != 0) {
        return error;
    }
    return transaction.commit();
}

// Deletes the key at path, and with tree also everything below it. mayDelete is asked about each
// key concerned, and a nonzero answer ends the call with that code.
DWORD RegistryStore::deleteKey(KeyId parent, const std::vector<std::u16string_view>& path,
                               bool tree, const KeyCheck& mayDelete) {
    // An empty path would mean the parent itself, which this call does not delete.
    if (path.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    KeyId key = 0;
    if (const DWORD error = openPath(parent, path, key); error != 0) {
        return error;
    }
    std::vector<std::pair<KeyId, bool>> doomed;
    if (const DWORD error = subTree(key, doomed); error != 0) {
        return error;
    }
    // The recursion starts with the key itself, so the front entry is that key and its flag tells
    // whether it has sub-keys. The list cannot be empty here, because subTree fails for a key that
    // does not exist.
    if (!tree && doomed.front().second) {
        return ERROR_ACCESS_DENIED;
    }
    // All keys are asked before the delete, so a refusal deep in the tree leaves the whole tree in
    // place.
    for (const auto& [id, hasChildren] : doomed) {
        if (const DWORD refused = mayDelete(id); refused != 0) {
            return refused;
        }
    }
    {
        Use erase(statement(Sql::DeleteKey));
        if (!erase) {
            return lastFailure();
        }
        // One row is enough: ON DELETE CASCADE takes the sub-keys and all their values along.
        erase.bind(1, key);
        if (const int code = erase.step(); code != SQLITE_DONE) {
            return fail(code);
        }
    }
    return transaction.commit();
}

DWORD RegistryStore::subTree(KeyId key, std::vector<std::pair<KeyId, bool>>& keys) {
    keys.clear();
    // Needed because the query yields the bound id as its first row whether or not such a key
    // exists.
    if (const DWORD error = keyExists(key); error != 0) {
        return error;
    }
    Use query(statement(Sql::SubTree));
    if (!query) {
        return lastFailure();
    }
    query.bind(1, key);
    int code = 0;
    while ((code = query.step()) == SQLITE_ROW) {
        keys.emplace_back(query.integer(0), query.integer(1) != 0);
    }
    // SQLITE_DONE is the regular end of the rows. After another code, keys may hold part of the
    // tree, so the list counts only when 0 is returned.
    return code == SQLITE_DONE ? 0 : fail(code);
}

DWORD RegistryStore::subKeyNames(KeyId key, std::vector<std::u16string>& names) {
    names.clear();
    // A deleted key and a key without sub-keys both yield no rows; this check tells them apart.
    if (const DWORD error = keyExists(key); error != 0) {
        return error;
    }
    Use query(statement(Sql::ChildNames));
    if (!query) {
        return lastFailure();
    }
    query.bind(1, key);
    int code = 0;
    while ((code = query.step()) == SQLITE_ROW) {
        names.push_back(fromStoredText(query.text(0)));
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

DWORD RegistryStore::values(KeyId key, std::vector<StoredValue>& values) {
    values.clear();
    if (const DWORD error = keyExists(key); error != 0) {
        return error;
    }
    // Sorted by rowid, so values come in the order in which they were first written. Overwriting a
    // value updates its row and keeps its place.
    Use query(statement(Sql::Values));
    if (!query) {
        return lastFailure();
    }
    query.bind(1, key);
    int code = 0;
    while ((code = query.step()) == SQLITE_ROW) {
        const auto [bytes, size] = query.blob(2);
        values.push_back(StoredValue{fromStoredText(query.text(0)),
                                     static_cast<DWORD>(query.integer(1)),
                                     std::string(reinterpret_cast<const char*>(bytes), size)});
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

// With data null only type and size are reported. Otherwise size must not be null: it brings the
// room in bytes and takes the length. A 10-byte value read into 4 bytes of room sets size to 10,
// copies nothing and returns ERROR_MORE_DATA; type has been filled in by then.
DWORD RegistryStore::readValue(KeyId key, std::u16string_view name, DWORD* type, BYTE* data,
                               DWORD* size) {
    const std::string folded = foldedName(name);
    Use query(statement(Sql::ReadValue));
    if (!query) {
        return lastFailure();
    }
    query.bind(1, key).bind(2, folded);
    const int code = query.step();
    if (code == SQLITE_DONE) {
        // No row can mean that the value is absent or that the key is gone, and callers get
        // different errors for the two.
        return keyExists(key) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    if (code != SQLITE_ROW) {
        return fail(code);
    }
    if (type != nullptr) {
        *type = static_cast<DWORD>(query.integer(0));
    }
    const auto [bytes, length] = query.blob(1);
    if (data == nullptr) {
        if (size != nullptr) {
            *size = length;
        }
        return 0;
    }
    if (*size < length) {
        *size = length;
        return ERROR_MORE_DATA;
    }
    // SQLite gives a null pointer for an empty blob, and memcpy must not be passed one even for 0
    // bytes.
    if (length > 0) {
        std::memcpy(data, bytes, length);
    }
    *size = length;
    return 0;
}

// Reads several values into one buffer, back to back. total must not be null: it brings the
// buffer's size if there is a buffer and takes the bytes needed. One absent value fails the whole
// batch.
DWORD RegistryStore::readValues(KeyId key, value_entW* entries, DWORD count, BYTE* buffer,
                                DWORD* total) {
    // Checked first, so that count also stays within bounds for the reserve below.
    if (count > kMostValueEntries) {
        return ERROR_INVALID_PARAMETER;
    }
    // Lengths and types wait here until everything is known to fit, so entries is not written to
    // on a failure; the buffer may be.
    struct Found {
        DWORD length;
        DWORD type;
    };
    std::vector<Found> found;
    found.reserve(count);
    // 64 bits wide, so that adding up 32-bit lengths does not wrap.
    std::uint64_t needed = 0;
    // A null buffer has no room, so the loop copies nothing and only adds up the lengths.
    const std::uint64_t room = buffer != nullptr ? *total : 0;
    {
        // One read transaction, so the batch sees one state of the store.
        StoreTransaction batch(*this, StoreTransaction::Kind::Read);
        if (batch.error() != 0) {
            return batch.error();
        }
        for (DWORD i = 0; i < count; ++i) {
            const LPCWSTR name = entries[i].ve_valuename;
            const std::string folded =
                foldedName(name != nullptr ? std::u16string_view(name) : std::u16string_view());
            // Borrowed anew in each turn, which leaves the statement free for the next name.
            Use query(statement(Sql::ReadValue));
            if (!query) {
                return lastFailure();
            }
            query.bind(1, key).bind(2, folded);
            const int code = query.step();
            if (code != SQLITE_ROW) {
                return code == SQLITE_DONE
                           ? (keyExists(key) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED)
                           : fail(code);
            }
            const auto [bytes, length] = query.blob(1);
            // Once one value does not fit, needed stays above room, so nothing later is copied
            // while the sum goes on. With room for 10 bytes and lengths 6, 8 and 2, only the first
            // is copied, and needed ends at 16.
            if (needed + length <= room && length > 0) {
                std::memcpy(buffer + needed, bytes, length);
            }
            found.push_back(Found{length, static_cast<DWORD>(query.integer(0))});
            needed += length;
        }
        if (const DWORD error = batch.commit(); error != 0) {
            return error;
        }
    }
    // total is a DWORD and could not carry a larger sum.
    if (needed > std::numeric_limits<DWORD>::max()) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // A null buffer is a question about the size and gets ERROR_MORE_DATA even when needed is 0.
    if (buffer == nullptr || needed > room) {
        *total = static_cast<DWORD>(needed);
        return ERROR_MORE_DATA;
    }
    // Repeats the running sum of the copy loop, so each pointer meets the bytes copied for it:
    // lengths 6 and 2 give buffer + 0 and buffer + 6.
    std::uint64_t offset = 0;
    for (DWORD i = 0; i < count; ++i) {
        entries[i].ve_valuelen = found[i].length;
        entries[i].ve_type = found[i].type;
        entries[i].ve_valueptr = reinterpret_cast<std::uintptr_t>(buffer + offset);
        offset += found[i].length;
    }
    *total = static_cast<DWORD>(needed);
    return 0;
}

// Inserts the value or, if the key has one with the same folded name, replaces its type and data.
// The spelling first written stays, as the update does not touch the name. A key that is gone
// breaks the foreign key, which kErrors reports as ERROR_KEY_DELETED.
DWORD RegistryStore::writeValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                                DWORD size) {
    const std::string stored = toStoredText(name);
    const std::string folded = foldedName(name);
    Use upsert(statement(Sql::UpsertValue));
    if (!upsert) {
        return lastFailure();
    }
    upsert.bind(1, key).bind(2, stored).bind(3, folded).bind(4, std::int64_t{type});
    upsert.bindBlob(5, data, size);
    const int code = upsert.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    return 0;
}

DWORD RegistryStore::deleteValue(KeyId key, std::u16string_view name) {
    const std::string folded = foldedName(name);
    Use erase(statement(Sql::DeleteValue));
    if (!erase) {
        return lastFailure();
    }
    erase.bind(1, key).bind(2, folded);
    const int code = erase.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    // A DELETE that matches nothing also ends with SQLITE_DONE, so the count of changed rows has
    // to show whether the value was there.
    if (sqlite3_changes(connection()) == 0) {
        return keyExists(key) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    return 0;
}

// A key's values and sub-keys, read whole before a copy writes anything, so
// that a copy into the source's own sub-tree ends.
struct RegistryStore::KeyTree {
    std::vector<StoredValue> values;
    // Only declared here, because Child holds a KeyTree by value and so needs this type complete
    // first; a vector member accepts the unfinished type.
    struct Child;
    std::vector<Child> children;
};
struct RegistryStore::KeyTree::Child {
    std::u16string name;
    bool isVolatile = false;
    KeyTree tree;
};

// Copies the values and sub-keys of from into to, merging with what is there. The checks are asked
// only about keys below these two, so access to from and to themselves is for the caller to
// settle.
DWORD RegistryStore::copyTree(KeyId from, KeyId to, const KeyCheck& mayRead,
                              const KeyCheck& mayWrite) {
    // Reading and writing share one transaction, so the copy comes from one state of the store,
    // and a refusal or error halfway returns without a commit.
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    KeyTree tree;
    if (const DWORD error = readTree(from, tree, mayRead); error != 0) {
        return error;
    }
    if (const DWORD error = writeTree(tree, to, mayWrite); error != 0) {
        return error;
    }
    return transaction.commit();
}

DWORD RegistryStore::readTree(KeyId key, KeyTree& tree, const KeyCheck& mayRead) {
    if (const DWORD error = values(key, tree.values); error != 0) {
        return error;
    }
    // Runs parallel to tree.children: ids[i] is the key that children[i] was read from.
    std::vector<KeyId> ids;
    {
        Use query(statement(Sql::ChildRows));
        if (!query) {
            return lastFailure();
        }
        query.bind(1, key);
        int code = 0;
        while ((code = query.step()) == SQLITE_ROW) {
            ids.push_back(query.integer(0));
            tree.children.push_back(
                KeyTree::Child{fromStoredText(query.text(1)), query.integer(2) != 0, {}});
        }
        if (code != SQLITE_DONE) {
            return fail(code);
        }
    }
    // The statement is free again before the levels below use it.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // A single sub-key that may not be read ends the whole copy; it is not skipped.
        if (const DWORD refused = mayRead(ids[i]); refused != 0) {
            return refused;
        }
        if (const DWORD error = readTree(ids[i], tree.children[i].tree, mayRead); error != 0) {
            return error;
        }
    }
    return 0;
}

DWORD RegistryStore::writeTree(const KeyTree& tree, KeyId to, const KeyCheck& mayWrite) {
    // A value of the same name is overwritten, while the destination's other values stay.
    for (const StoredValue& value : tree.values) {
        if (const DWORD error = writeValue(to, value.name, value.type,
                                           reinterpret_cast<const BYTE*>(value.data.data()),
                                           static_cast<DWORD>(value.data.size()));
            error != 0) {
            return error;
        }
    }
    for (const KeyTree::Child& child : tree.children) {
        KeyId target = 0;
        bool isVolatile = false;
        DWORD error = childOf(to, child.name, target, isVolatile);
        // Only a key that was there before is put to mayWrite; one created below is filled without
        // asking.
        if (error == 0) {
            error = mayWrite(target);
        } else if (error == ERROR_FILE_NOT_FOUND) {
            bool created = false;
            const std::vector<std::u16string_view> path{child.name};
            // Under a volatile destination every copied key is volatile.
            error = createPath(to, path, child.isVolatile, target, created);
            if (error == ERROR_CHILD_MUST_BE_VOLATILE) {
                error = createPath(to, path, true, target, created);
            }
        }
        if (error == 0) {
            error = writeTree(child.tree, target, mayWrite);
        }
        if (error != 0) {
            return error;
        }
    }
    return 0;
}

DWORD RegistryStore::keySecurity(KeyId key, std::vector<BYTE>& bytes, bool& isSet) {
    KeyId parent = 0;
    std::u16string name;
    return keySecurity(key, bytes, isSet, parent, name);
}

// Reads the key's own descriptor with its parent and name, the links effectiveDescriptor climbs
// by. bytes, isSet and parent are reset first, so an error leaves no result of an earlier call in
// them.
DWORD RegistryStore::keySecurity(KeyId key, std::vector<BYTE>& bytes, bool& isSet, KeyId& parent,
                                 std::u16string& name) {
    bytes.clear();
    isSet = false;
    parent = 0;
    Use query(statement(Sql::GetSecurity));
    if (!query) {
        return lastFailure();
    }
    query.bind(1, key);
    const int code = query.step();
    if (code == SQLITE_DONE) {
        return ERROR_KEY_DELETED;
    }
    if (code != SQLITE_ROW) {
        return fail(code);
    }
    // NULL means that the key has no descriptor of its own, which is a success with isSet false.
    if (!query.isNull(0)) {
        const auto [data, size] = query.blob(0);
        bytes.assign(data, data + size);
        isSet = true;
    }
    // The roots have a NULL parent, which reads as 0 and so matches no key.
    parent = query.integer(1);
    name = fromStoredText(query.text(2));
    return 0;
}

DWORD RegistryStore::setKeySecurity(KeyId key, const BYTE* bytes, DWORD size) {
    Use update(statement(Sql::SetSecurity));
    if (!update) {
        return lastFailure();
    }
    update.bind(1, key);
    if (bytes != nullptr && size > 0) {
        update.bindBlob(2, bytes, size);
    } else {
        update.bindNull(2);
    }
    const int code = update.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    // An UPDATE without a matching row is no SQLite error. The count covers matched rows even when
    // the bytes stay the same, so 0 can only mean that the key is gone.
    if (sqlite3_changes(connection()) == 0) {
        return ERROR_KEY_DELETED;
    }
    return 0;
}

// Gives a number to compare with an earlier one for equality, not for order. data_version moves
// when another connection commits but not for this connection's own changes, so changesMade is
// mixed in. With 3 and 5 the stamp is 0x300000005. If the query fails, the upper part is 0.
std::uint64_t RegistryStore::changeStamp() {
    Use query(statement(Sql::DataVersion));
    const std::uint64_t others =
        (query && query.step() == SQLITE_ROW) ? static_cast<std::uint64_t>(query.integer(0)) : 0;
    return (others << 32) ^ changesMade();
}

DWORD RegistryStore::dropVolatileKeys() {
    // The cascade also removes whatever lies below these keys; createPath sees to it that no
    // lasting key does.
    Use drop(statement(Sql::DropVolatile));
    if (!drop) {
        return lastFailure();
    }
    const int code = drop.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    return 0;
}

DWORD RegistryStore::limitPages(std::uint32_t pages) {
    // SQLite's largest page count stands for no cap.
    const std::uint32_t limit = pages == 0 ? 0xFFFFFFFEu : pages;
    return execute(("PRAGMA max_page_count = " + std::to_string(limit)).c_str());
}

std::uint32_t RegistryStore::pageCount() {
    Use query(statement(Sql::PageCount));
    // A failed query gives 0, since there is no error to return here.
    return query && query.step() == SQLITE_ROW ? static_cast<std::uint32_t>(query.integer(0)) : 0;
}

} // namespace win::registry
