#include "platform/machine/MachineStore.h"

#include "platform/WinError.h"
#include "platform/machine/SqliteStatementUse.h"
#include "platform/machine/StoreTransaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

namespace win {
namespace {

// control() indexes this table and controls_ with the same number, so the order of the two must
// stay in step.
constexpr const char* kControls[] = {"BEGIN IMMEDIATE", "BEGIN", "COMMIT", "ROLLBACK"};
constexpr const char* kMeta =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value) WITHOUT ROWID";
constexpr std::string_view kSchemaVersion = "schema-version";

bool isBusy(int code) noexcept {
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

// After a commit: a log grown past the mark is checkpointed whole and
// truncated. The commit stands whatever the checkpoint answers; one that
// cannot finish now (another checkpoint runs, a reader stays past the busy
// timeout) is left to the next commit.
int checkpointLongLog(void*, sqlite3* db, const char* schema, int pages) {
    if (pages >= MachineStore::kCheckpointPages) {
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }
    // Another value would be handed to the statement that committed as its error, although the
    // commit has already been made.
    return SQLITE_OK;
}

} // namespace

MachineStore::MachineStore(const Layout& layout, std::string folder, long pid)
    : layout_(layout), folder_(std::move(folder)), pid_(pid) {}

MachineStore::~MachineStore() {
    // Every statement goes before the connection, so it closes now rather
    // than lingering as a zombie.
    statements_.clear();
    for (SqliteStatement& control : controls_) {
        control.finalize();
    }
    if (db_ != nullptr) {
        // Autocommit is off while a transaction is open, and SQLite refuses a checkpoint inside
        // one; closing then rolls the transaction back.
        if (sqlite3_get_autocommit(db_) != 0) {
            // A short wait only: a reader of another process may hold the log.
            sqlite3_busy_timeout(db_, 100);
            sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        }
        sqlite3_close_v2(db_);
    }
}

DWORD MachineStore::fail(int code) const noexcept {
    return MachineDatabase::translate(db_, code, layout_.errors);
}

DWORD MachineStore::lastFailure() const noexcept {
    const int code = sqlite3_errcode(db_);
    // SQLITE_OK would translate to 0, and the caller, which knows that something failed, would
    // report success.
    return code == SQLITE_OK ? layout_.errors.other : fail(code);
}

DWORD MachineStore::execute(const char* sql) noexcept {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? 0 : fail(code);
}

// The index is not checked: it must be below the layout's statement count, and open() must have
// sized the slots. The result of prepare is not checked here either.
SqliteStatement& MachineStore::statement(std::size_t index) noexcept {
    SqliteStatement& slot = statements_[index];
    if (!slot) {
        slot.prepare(db_, layout_.statements[index], true);
    }
    return slot;
}

SqliteStatement& MachineStore::control(std::size_t which) noexcept {
    SqliteStatement& slot = controls_[which];
    if (!slot) {
        slot.prepare(db_, kControls[which], true);
    }
    return slot;
}

std::uint64_t MachineStore::changesMade() const noexcept {
    return static_cast<std::uint64_t>(sqlite3_total_changes64(db_));
}

DWORD MachineStore::open() noexcept {
    try {
        // Done once, before a statement is handed out: a later resize could move the slots and
        // leave references from statement() dangling.
        statements_.resize(layout_.statements.size());
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    if (const DWORD error = MachineDatabase::open(folder_, layout_.fileName, layout_.errors, db_);
        error != 0) {
        return error;
    }
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    // From here on codes may carry detail above the low byte, so a test for a kind of failure has
    // to mask it, as isBusy does.
    sqlite3_extended_result_codes(db_, 1);
    if (const DWORD error = enterWalMode(); error != 0) {
        return error;
    }
    const std::string limits = "PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;"
                               " PRAGMA journal_size_limit = " +
                               std::to_string(kJournalSizeLimit);
    // Has to run before the schema transaction: SQLite ignores a change of foreign_keys while a
    // transaction is open.
    if (const DWORD error = execute(limits.c_str()); error != 0) {
        return error;
    }
    // This takes the place of SQLite's automatic checkpoint, which uses the same single hook.
    // Setting wal_autocheckpoint later would remove it.
    sqlite3_wal_hook(db_, checkpointLongLog, nullptr);
    try {
        return bringSchemaUpToDate();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return layout_.errors.other;
    }
}

DWORD MachineStore::enterWalMode() noexcept {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(kBusyTimeoutMilliseconds);
    std::chrono::milliseconds pause(1);
    for (;;) {
        SqliteStatement pragma;
        int code = pragma.prepare(db_, "PRAGMA journal_mode = WAL", false);
        bool isWal = false;
        if (code == SQLITE_OK) {
            SqliteStatementUse use(pragma);
            code = use.step();
            isWal = code == SQLITE_ROW && use.text(0) == "wal";
        }
        if (isWal) {
            return 0;
        }
        if (!isBusy(code) || Clock::now() >= deadline) {
            // A store that cannot keep its log cannot be shared.
            return code == SQLITE_ROW || code == SQLITE_DONE ? ERROR_ACCESS_DENIED : fail(code);
        }
        std::this_thread::sleep_for(pause);
        // The waits run 1, 2, 4, 8, 16, 32 and then 50 ms. The deadline is checked only after an
        // attempt, so at least one is made.
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
}

DWORD MachineStore::bringSchemaUpToDate() {
    // The version is read inside the write transaction, so no other process can change it between
    // the read and the steps that depend on it.
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    if (const DWORD error = execute(kMeta); error != 0) {
        return error;
    }
    SqliteStatement read;
    SqliteStatement write;
    std::int64_t version = 0;
    {
        if (read.prepare(db_, "SELECT value FROM meta WHERE name = ?1", false) != SQLITE_OK) {
            return lastFailure();
        }
        SqliteStatementUse use(read);
        use.bind(1, kSchemaVersion);
        const int code = use.step();
        // No row leaves version at 0, so a new file runs every step.
        if (code == SQLITE_ROW) {
            version = use.integer(0);
        } else if (code != SQLITE_DONE) {
            return fail(code);
        }
    }
    const auto known = static_cast<std::int64_t>(layout_.schemaSteps.size());
    if (version < 0 || version > known) {
        // Made by a newer build: it may hold what this one cannot keep.
        return layout_.errors.other;
    }
    if (version < known) {
        // With three steps known and a file at version 1, steps 1 and 2 run and 3 is recorded. A
        // file already at 3 skips this block and writes nothing here.
        for (std::int64_t step = version; step < known; ++step) {
            if (const DWORD error = execute(layout_.schemaSteps[static_cast<std::size_t>(step)]);
                error != 0) {
                return error;
            }
        }
        if (write.prepare(db_, "INSERT OR REPLACE INTO meta(name, value) VALUES(?1, ?2)", false) !=
            SQLITE_OK) {
            return lastFailure();
        }
        SqliteStatementUse use(write);
        use.bind(1, kSchemaVersion).bind(2, known);
        if (const int code = use.step(); code != SQLITE_DONE) {
            return fail(code);
        }
    }
    // Runs at every opening, also when no step was missing, so an override must cope with finding
    // its own earlier work.
    if (const DWORD error = afterSchema(); error != 0) {
        return error;
    }
    return transaction.commit();
}

} // namespace win
