#include "platform/registry/RegistryStore.h"

#include "platform/WinError.h"
#include "platform/machine/MachineDatabase.h"
#include "platform/machine/MachineFolder.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistrySeed.h"
#include "platform/registry/RegistryText.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstring>

namespace win::registry {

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
    BeginWrite,
    BeginRead,
    Commit,
    Rollback,
    DropVolatile,
    MetaGet,
    MetaSet,
    Count,
};

namespace {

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
    "BEGIN IMMEDIATE",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
    "DELETE FROM keys WHERE volatile = 1",
    "SELECT value FROM meta WHERE name = ?1",
    "INSERT OR REPLACE INTO meta(name, value) VALUES(?1, ?2)",
};
static_assert(std::size(kStatements) == static_cast<std::size_t>(RegistryStore::Sql::Count));

constexpr const char* kSchema =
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
    " (3, NULL, 'CLASSES', 'CLASSES');";

constexpr const char* kMachineSeeded = "machine-seeded";
constexpr int kBusyTimeoutMilliseconds = 10000;
constexpr unsigned char kNoBytes[1] = {0};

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

// Resets a statement when the operation using it ends, whatever the way out.
class Use {
public:
    explicit Use(sqlite3_stmt* statement) noexcept : statement_(statement) {}
    ~Use() {
        if (statement_ != nullptr) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    explicit operator bool() const noexcept { return statement_ != nullptr; }
    sqlite3_stmt* operator->() const noexcept { return statement_; }
    Use& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    Use& bind(int index, const std::string& text) {
        sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                          SQLITE_STATIC);
        return *this;
    }
    Use& bindBlob(int index, const void* bytes, DWORD size) {
        // A null pointer would bind NULL; an empty value is an empty blob.
        sqlite3_bind_blob(statement_, index, bytes != nullptr ? bytes : kNoBytes,
                          static_cast<int>(size), SQLITE_STATIC);
        return *this;
    }
    int step() noexcept { return sqlite3_step(statement_); }
    std::int64_t integer(int column) const noexcept {
        return sqlite3_column_int64(statement_, column);
    }
    std::string_view text(int column) const noexcept {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return bytes != nullptr
                   ? std::string_view(
                         bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                   : std::string_view();
    }
    std::pair<const BYTE*, DWORD> blob(int column) const noexcept {
        const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(statement_, column));
        return {bytes, static_cast<DWORD>(sqlite3_column_bytes(statement_, column))};
    }

private:
    sqlite3_stmt* statement_;
};

std::mutex gStoreLock;
RegistryStore* gStore = nullptr; // of gStore's folder and process

} // namespace

// A write transaction; nested ones join the outermost, which alone commits.
class RegistryStore::Transaction {
public:
    explicit Transaction(RegistryStore& store) : store_(store) {
        if (store_.transactionDepth_++ == 0) {
            Use begin(store_.statement(Sql::BeginWrite));
            const int code = begin ? begin.step() : sqlite3_errcode(store_.db_);
            error_ = code == SQLITE_DONE ? 0 : store_.fail(code);
        }
    }
    ~Transaction() {
        if (!finished_) {
            finish(false);
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    DWORD error() const noexcept { return error_; }
    DWORD commit() { return finish(true); }

private:
    DWORD finish(bool commit) {
        finished_ = true;
        if (--store_.transactionDepth_ != 0) {
            return 0;
        }
        if (error_ != 0 && commit) {
            commit = false;
        }
        if (commit) {
            Use end(store_.statement(Sql::Commit));
            const int code = end ? end.step() : sqlite3_errcode(store_.db_);
            if (code == SQLITE_DONE) {
                ++store_.localChanges_;
                return 0;
            }
            error_ = store_.fail(code);
        }
        if (sqlite3_get_autocommit(store_.db_) == 0) {
            Use rollback(store_.statement(Sql::Rollback));
            if (rollback) {
                rollback.step();
            }
        }
        return error_;
    }

    RegistryStore& store_;
    DWORD error_ = 0;
    bool finished_ = false;
};

std::unique_lock<std::mutex> RegistryStore::lock() {
    return std::unique_lock<std::mutex>(gStoreLock);
}

RegistryStore::RegistryStore(sqlite3* db, std::string folder, long pid)
    : db_(db), folder_(std::move(folder)), pid_(pid) {}

RegistryStore::~RegistryStore() {
    for (sqlite3_stmt* statement : statements_) {
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db_);
}

DWORD RegistryStore::current(RegistryStore*& store) noexcept {
    std::string folder;
    try {
        folder = MachineFolder::path().native();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const long pid = static_cast<long>(::getpid());
    if (gStore != nullptr && gStore->pid_ != pid) {
        // A forked child must not touch its parent's connection: it is left
        // as it is, and the child opens its own.
        gStore = nullptr;
    }
    if (gStore != nullptr && gStore->folder_ != folder) {
        delete gStore;
        gStore = nullptr;
    }
    if (gStore == nullptr) {
        if (const DWORD error = openFor(folder, gStore); error != 0) {
            return error;
        }
    }
    store = gStore;
    return 0;
}

DWORD RegistryStore::openFor(const std::string& folder, RegistryStore*& store) noexcept {
    sqlite3* db = nullptr;
    if (const DWORD error = MachineDatabase::open(folder, "registry.db", kErrors, db); error != 0) {
        return error;
    }
    try {
        auto* opened = new RegistryStore(db, folder, static_cast<long>(::getpid()));
        if (const DWORD error = opened->prepareSchema(); error != 0) {
            delete opened;
            return error;
        }
        store = opened;
        return 0;
    } catch (...) {
        sqlite3_close_v2(db);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD RegistryStore::fail(int code) {
    return MachineDatabase::translate(db_, code, kErrors);
}

DWORD RegistryStore::execute(const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? 0 : fail(code);
}

DWORD RegistryStore::prepareSchema() {
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    sqlite3_extended_result_codes(db_, 1);
    // WAL lets readers and a writer of different processes work at once; with
    // it, synchronous NORMAL keeps every commit through a killed process.
    char* mode = nullptr;
    const int code = sqlite3_exec(
        db_, "PRAGMA journal_mode = WAL",
        [](void* out, int, char** values, char**) {
            if (values[0] != nullptr) {
                *static_cast<char**>(out) = sqlite3_mprintf("%s", values[0]);
            }
            return 0;
        },
        &mode, nullptr);
    const bool isWal = mode != nullptr && std::strcmp(mode, "wal") == 0;
    sqlite3_free(mode);
    if (code != SQLITE_OK) {
        return fail(code);
    }
    if (!isWal) {
        return ERROR_ACCESS_DENIED; // a store that cannot keep its log cannot be shared
    }
    if (const DWORD error = execute("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
        error != 0) {
        return error;
    }
    Transaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    if (const DWORD error = execute(kSchema); error != 0) {
        return error;
    }
    bool seeded = false;
    {
        Use get(statement(Sql::MetaGet));
        if (!get) {
            return fail(sqlite3_errcode(db_));
        }
        const std::string name = kMachineSeeded;
        get.bind(1, name);
        seeded = get.step() == SQLITE_ROW;
    }
    if (!seeded) {
        if (const DWORD error = seedMachineFacts(*this); error != 0) {
            return error;
        }
        Use set(statement(Sql::MetaSet));
        const std::string name = kMachineSeeded;
        set.bind(1, name).bind(2, std::int64_t{1});
        if (const int stepped = set.step(); stepped != SQLITE_DONE) {
            return fail(stepped);
        }
    }
    return transaction.commit();
}

sqlite3_stmt* RegistryStore::statement(Sql which) {
    sqlite3_stmt*& slot = statements_[static_cast<std::size_t>(which)];
    if (slot == nullptr) {
        sqlite3_prepare_v3(db_, kStatements[static_cast<std::size_t>(which)], -1,
                           SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
    }
    return slot;
}

DWORD RegistryStore::childOf(KeyId parent, std::u16string_view name, KeyId& child,
                             bool& isVolatile) {
    Use find(statement(Sql::FindChild));
    if (!find) {
        return fail(sqlite3_errcode(db_));
    }
    const std::string folded = foldedName(name);
    find.bind(1, parent).bind(2, folded);
    const int code = find.step();
    if (code == SQLITE_ROW) {
        child = find.integer(0);
        isVolatile = find.integer(1) != 0;
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : fail(code);
}

DWORD RegistryStore::insertChild(KeyId parent, std::u16string_view name, bool isVolatile,
                                 KeyId& child) {
    Use insert(statement(Sql::InsertChild));
    if (!insert) {
        return fail(sqlite3_errcode(db_));
    }
    const std::string stored = toStoredText(name);
    const std::string folded = foldedName(name);
    insert.bind(1, parent).bind(2, stored).bind(3, folded).bind(4, isVolatile ? 1 : 0);
    const int code = insert.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    child = sqlite3_last_insert_rowid(db_);
    return 0;
}

DWORD RegistryStore::keyExists(KeyId key) {
    Use query(statement(Sql::KeyVolatile));
    if (!query) {
        return fail(sqlite3_errcode(db_));
    }
    query.bind(1, key);
    const int code = query.step();
    return code == SQLITE_ROW ? 0 : code == SQLITE_DONE ? ERROR_KEY_DELETED : fail(code);
}

DWORD RegistryStore::openPath(KeyId parent, const std::vector<std::u16string_view>& path,
                              KeyId& key) {
    KeyId at = parent;
    for (const std::u16string_view component : path) {
        bool isVolatile = false;
        if (const DWORD error = childOf(at, component, at, isVolatile); error != 0) {
            if (error == ERROR_FILE_NOT_FOUND && keyExists(parent) != 0) {
                return ERROR_KEY_DELETED;
            }
            return error;
        }
    }
    if (path.empty()) {
        if (const DWORD error = keyExists(parent); error != 0) {
            return error;
        }
    }
    key = at;
    return 0;
}

DWORD RegistryStore::createPath(KeyId parent, const std::vector<std::u16string_view>& path,
                                bool isVolatile, KeyId& key, bool& created) {
    created = false;
    Transaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    bool atVolatile = false;
    {
        Use query(statement(Sql::KeyVolatile));
        if (!query) {
            return fail(sqlite3_errcode(db_));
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
            if (atVolatile && !isVolatile) {
                return ERROR_CHILD_MUST_BE_VOLATILE;
            }
            if (const DWORD error = insertChild(at, component, isVolatile, child); error != 0) {
                return error;
            }
            childVolatile = isVolatile;
            created = true;
        } else if (found != 0) {
            return found;
        }
        at = child;
        atVolatile = childVolatile;
    }
    if (const DWORD error = transaction.commit(); error != 0) {
        created = false;
        return error;
    }
    key = at;
    return 0;
}

DWORD RegistryStore::userHive(std::u16string_view sid, KeyId& hive) {
    bool isVolatile = false;
    const DWORD found = childOf(kUsersHive, sid, hive, isVolatile);
    if (found != ERROR_FILE_NOT_FOUND) {
        return found;
    }
    Transaction transaction(*this);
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
    if (const DWORD error = seedUserFacts(*this, hive, sid); error != 0) {
        return error;
    }
    return transaction.commit();
}

DWORD RegistryStore::deleteKey(KeyId parent, const std::vector<std::u16string_view>& path,
                               bool tree) {
    if (path.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    Transaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    KeyId key = 0;
    if (const DWORD error = openPath(parent, path, key); error != 0) {
        return error;
    }
    if (!tree) {
        Use children(statement(Sql::HasChildren));
        if (!children) {
            return fail(sqlite3_errcode(db_));
        }
        children.bind(1, key);
        const int code = children.step();
        if (code == SQLITE_ROW) {
            return ERROR_ACCESS_DENIED;
        }
        if (code != SQLITE_DONE) {
            return fail(code);
        }
    }
    {
        Use erase(statement(Sql::DeleteKey));
        if (!erase) {
            return fail(sqlite3_errcode(db_));
        }
        erase.bind(1, key);
        if (const int code = erase.step(); code != SQLITE_DONE) {
            return fail(code);
        }
    }
    return transaction.commit();
}

DWORD RegistryStore::subKeyNames(KeyId key, std::vector<std::u16string>& names) {
    names.clear();
    if (const DWORD error = keyExists(key); error != 0) {
        return error;
    }
    Use query(statement(Sql::ChildNames));
    if (!query) {
        return fail(sqlite3_errcode(db_));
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
    Use query(statement(Sql::Values));
    if (!query) {
        return fail(sqlite3_errcode(db_));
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

DWORD RegistryStore::readValue(KeyId key, std::u16string_view name, DWORD* type, BYTE* data,
                               DWORD* size) {
    Use query(statement(Sql::ReadValue));
    if (!query) {
        return fail(sqlite3_errcode(db_));
    }
    const std::string folded = foldedName(name);
    query.bind(1, key).bind(2, folded);
    const int code = query.step();
    if (code == SQLITE_DONE) {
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
    if (length > 0) {
        std::memcpy(data, bytes, length);
    }
    *size = length;
    return 0;
}

DWORD RegistryStore::readValues(KeyId key, value_entW* entries, DWORD count, BYTE* buffer,
                                DWORD* total) {
    // One read transaction, so the batch sees one state of the store.
    Use begin(statement(Sql::BeginRead));
    if (!begin || begin.step() != SQLITE_DONE) {
        return fail(sqlite3_errcode(db_));
    }
    struct Found {
        DWORD length;
        DWORD type;
    };
    std::vector<Found> found;
    found.reserve(count);
    std::uint64_t needed = 0;
    const std::uint64_t room = buffer != nullptr ? *total : 0;
    DWORD error = 0;
    for (DWORD i = 0; i < count && error == 0; ++i) {
        const LPCWSTR name = entries[i].ve_valuename;
        Use query(statement(Sql::ReadValue));
        const std::string folded =
            foldedName(name != nullptr ? std::u16string_view(name) : std::u16string_view());
        query.bind(1, key).bind(2, folded);
        const int code = query.step();
        if (code != SQLITE_ROW) {
            error = code == SQLITE_DONE
                        ? (keyExists(key) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED)
                        : fail(code);
            break;
        }
        const auto [bytes, length] = query.blob(1);
        if (needed + length <= room && length > 0) {
            std::memcpy(buffer + needed, bytes, length);
        }
        found.push_back(Found{length, static_cast<DWORD>(query.integer(0))});
        needed += length;
    }
    Use end(statement(Sql::Commit));
    if (end) {
        end.step();
    }
    if (error != 0) {
        return error;
    }
    if (needed > 0xFFFFFFFFu) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (buffer == nullptr || needed > room) {
        *total = static_cast<DWORD>(needed);
        return ERROR_MORE_DATA;
    }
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

DWORD RegistryStore::writeValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data,
                                DWORD size) {
    Use upsert(statement(Sql::UpsertValue));
    if (!upsert) {
        return fail(sqlite3_errcode(db_));
    }
    const std::string stored = toStoredText(name);
    const std::string folded = foldedName(name);
    upsert.bind(1, key).bind(2, stored).bind(3, folded).bind(4, std::int64_t{type});
    upsert.bindBlob(5, data, size);
    const int code = upsert.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    ++localChanges_;
    return 0;
}

DWORD RegistryStore::deleteValue(KeyId key, std::u16string_view name) {
    Use erase(statement(Sql::DeleteValue));
    if (!erase) {
        return fail(sqlite3_errcode(db_));
    }
    const std::string folded = foldedName(name);
    erase.bind(1, key).bind(2, folded);
    const int code = erase.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    if (sqlite3_changes(db_) == 0) {
        return keyExists(key) == 0 ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    }
    ++localChanges_;
    return 0;
}

// A key's values and sub-keys, read whole before a copy writes anything, so
// that a copy into the source's own sub-tree ends.
struct RegistryStore::KeyTree {
    std::vector<StoredValue> values;
    struct Child;
    std::vector<Child> children;
};
struct RegistryStore::KeyTree::Child {
    std::u16string name;
    bool isVolatile = false;
    KeyTree tree;
};

DWORD RegistryStore::copyTree(KeyId from, KeyId to) {
    Transaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    KeyTree tree;
    if (const DWORD error = readTree(from, tree); error != 0) {
        return error;
    }
    if (const DWORD error = writeTree(tree, to); error != 0) {
        return error;
    }
    return transaction.commit();
}

DWORD RegistryStore::readTree(KeyId key, KeyTree& tree) {
    if (const DWORD error = values(key, tree.values); error != 0) {
        return error;
    }
    std::vector<KeyId> ids;
    {
        Use query(statement(Sql::ChildRows));
        if (!query) {
            return fail(sqlite3_errcode(db_));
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
        if (const DWORD error = readTree(ids[i], tree.children[i].tree); error != 0) {
            return error;
        }
    }
    return 0;
}

DWORD RegistryStore::writeTree(const KeyTree& tree, KeyId to) {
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
        bool created = false;
        const std::vector<std::u16string_view> path{child.name};
        // Under a volatile destination every copied key is volatile.
        DWORD error = createPath(to, path, child.isVolatile, target, created);
        if (error == ERROR_CHILD_MUST_BE_VOLATILE) {
            error = createPath(to, path, true, target, created);
        }
        if (error == 0) {
            error = writeTree(child.tree, target);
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

DWORD RegistryStore::keySecurity(KeyId key, std::vector<BYTE>& bytes, bool& isSet, KeyId& parent,
                                 std::u16string& name) {
    bytes.clear();
    isSet = false;
    parent = 0;
    Use query(statement(Sql::GetSecurity));
    if (!query) {
        return fail(sqlite3_errcode(db_));
    }
    query.bind(1, key);
    const int code = query.step();
    if (code == SQLITE_DONE) {
        return ERROR_KEY_DELETED;
    }
    if (code != SQLITE_ROW) {
        return fail(code);
    }
    if (sqlite3_column_type(query.operator->(), 0) != SQLITE_NULL) {
        const auto [data, size] = query.blob(0);
        bytes.assign(data, data + size);
        isSet = true;
    }
    parent = query.integer(1);
    name = fromStoredText(query.text(2));
    return 0;
}

DWORD RegistryStore::setKeySecurity(KeyId key, const BYTE* bytes, DWORD size) {
    Use update(statement(Sql::SetSecurity));
    if (!update) {
        return fail(sqlite3_errcode(db_));
    }
    update.bind(1, key);
    if (bytes != nullptr && size > 0) {
        update.bindBlob(2, bytes, size);
    } else {
        sqlite3_bind_null(update.operator->(), 2);
    }
    const int code = update.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    if (sqlite3_changes(db_) == 0) {
        return ERROR_KEY_DELETED;
    }
    ++localChanges_;
    return 0;
}

std::uint64_t RegistryStore::changeStamp() {
    Use query(statement(Sql::DataVersion));
    const std::uint64_t others =
        (query && query.step() == SQLITE_ROW) ? static_cast<std::uint64_t>(query.integer(0)) : 0;
    return (others << 32) ^ localChanges_;
}

DWORD RegistryStore::dropVolatileKeys() {
    Use drop(statement(Sql::DropVolatile));
    if (!drop) {
        return fail(sqlite3_errcode(db_));
    }
    const int code = drop.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    ++localChanges_;
    return 0;
}

DWORD RegistryStore::limitPages(std::uint32_t pages) {
    // SQLite's largest page count stands for no cap.
    const std::uint32_t limit = pages == 0 ? 0xFFFFFFFEu : pages;
    return execute(("PRAGMA max_page_count = " + std::to_string(limit)).c_str());
}

std::uint32_t RegistryStore::pageCount() {
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_count", -1, &query, nullptr) != SQLITE_OK) {
        return 0;
    }
    const std::uint32_t pages = sqlite3_step(query) == SQLITE_ROW
                                    ? static_cast<std::uint32_t>(sqlite3_column_int64(query, 0))
                                    : 0;
    sqlite3_finalize(query);
    return pages;
}

} // namespace win::registry
