// The common layer of the emulated machine's SQLite stores (registry.db,
// spooler.db): one connection, set up the way every store needs it, its
// prepared statements, its schema brought to the current version, and a
// write-ahead log kept small.
//
// Set-up: a busy timeout of 10 s; WAL journal mode, so readers and a writer
// of different processes work at once, with synchronous NORMAL, so every
// commit survives a killed process; foreign keys on. Entering WAL mode is
// retried within the busy timeout, since SQLite answers SQLITE_BUSY at once
// (without the busy handler) while another connection switches the mode of a
// new file.
//
// Schema: a store names its steps; step i takes the schema from version i to
// i + 1, and the version is kept in meta(name, value) as "schema-version" (a
// file without it is at version 0). Opening runs the missing steps and the
// store's own set-up (afterSchema) in one write transaction, so a process
// opening the store at the same moment sees all of it or none. A file of a
// newer version is refused.
//
// The log: after a commit that leaves the log over kCheckpointPages pages, the
// committing connection runs a truncating checkpoint, which waits (within the
// busy timeout) for readers to leave the log, so the log stays bounded however
// many processes write; journal_size_limit caps what a reset log keeps. Closing
// the connection truncates the log too.
//
// Statements are prepared on first use with bound parameters only, each owned
// by the store (finalized once, before the connection closes) and used
// through SqliteStatementUse. Every member is called under the store's process
// lock (MachineStoreSlot).
#pragma once

#include "platform/WinTypes.h"
#include "platform/machine/MachineDatabase.h"
#include "platform/machine/SqliteStatement.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

struct sqlite3;

namespace win {

class StoreTransaction;

class MachineStore {
public:
    // What a store is made of.
    struct Layout {
        const char* fileName;
        MachineDatabase::Errors errors;
        std::span<const char* const> schemaSteps; // step i: version i to i + 1
        std::span<const char* const> statements;  // the store's statements, by index
    };

    // A log of more pages than this after a commit is checkpointed and truncated.
    static constexpr int kCheckpointPages = 1000;
    // The bytes a log keeps of its file when it is reset.
    static constexpr long kJournalSizeLimit = 4L * 1024 * 1024;
    static constexpr int kBusyTimeoutMilliseconds = 10000;

    virtual ~MachineStore();
    MachineStore(const MachineStore&) = delete;
    MachineStore& operator=(const MachineStore&) = delete;

    const std::string& folder() const noexcept { return folder_; }
    long ownerProcess() const noexcept { return pid_; }

    // The Windows error of an SQLite failure (0 for OK, ROW and DONE).
    DWORD fail(int code) const noexcept;
    // The error of the connection's last failure, for a statement that could
    // not be prepared.
    DWORD lastFailure() const noexcept;
    // Runs SQL without parameters (pragmas, schema); 0 or the Windows error.
    DWORD execute(const char* sql) noexcept;
    // The store's statement of that index, prepared on first use; check the
    // use (SqliteStatementUse's bool) before stepping it.
    SqliteStatement& statement(std::size_t index) noexcept;

    // Rows changed by this connection since it opened.
    std::uint64_t changesMade() const noexcept;

protected:
    MachineStore(const Layout& layout, std::string folder, long pid);
    // Opens the connection, sets it up and brings the schema to the current
    // version. 0 or the Windows error; the store is unusable after a failure.
    DWORD open() noexcept;
    // The store's own set-up, inside the schema transaction (seeding).
    virtual DWORD afterSchema() { return 0; }

    sqlite3* connection() const noexcept { return db_; }

private:
    friend class StoreTransaction;

    DWORD enterWalMode() noexcept;
    DWORD bringSchemaUpToDate();
    SqliteStatement& control(std::size_t which) noexcept;

    const Layout& layout_;
    std::string folder_;
    long pid_;
    sqlite3* db_ = nullptr;
    int transactionDepth_ = 0;
    std::vector<SqliteStatement> statements_;
    SqliteStatement controls_[4]; // BEGIN IMMEDIATE, BEGIN, COMMIT, ROLLBACK
};

} // namespace win
