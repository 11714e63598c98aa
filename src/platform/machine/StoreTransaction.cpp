/*
 * Guards share the store's depth counter: the one that raises it from 0 begins the SQLite
 * transaction, and the one that brings it back to 0 commits or rolls back. With two nested guards
 * the depth goes 1, 2, then 1 at the inner commit, which runs no SQL, and 0 at the outer one.
 */
#include "platform/machine/StoreTransaction.h"

#include "platform/machine/MachineStore.h"
#include "platform/machine/SqliteStatementUse.h"

#include <sqlite3.h>

namespace win {
namespace {

// The indices of MachineStore's own statements.
constexpr std::size_t kBeginWrite = 0;
constexpr std::size_t kBeginRead = 1;
constexpr std::size_t kCommit = 2;
constexpr std::size_t kRollback = 3;

int run(SqliteStatement& statement, sqlite3* db) noexcept {
    SqliteStatementUse use(statement);
    return use ? use.step() : sqlite3_errcode(db);
}

} // namespace

StoreTransaction::StoreTransaction(MachineStore& store, Kind kind) noexcept : store_(store) {
    if (store_.transactionDepth_ == 0) {
        const int code =
            run(store_.control(kind == Kind::Write ? kBeginWrite : kBeginRead), store_.db_);
        if (code != SQLITE_DONE) {
            error_ = store_.fail(code);
            return;
        }
    }
    // Reached only after a successful begin or a join, so a failed guard leaves the depth alone.
    ++store_.transactionDepth_;
    open_ = true;
}

StoreTransaction::~StoreTransaction() {
    if (open_) {
        end(false);
    }
}

DWORD StoreTransaction::commit() noexcept {
    if (!open_) {
        return error_;
    }
    return end(true);
}

DWORD StoreTransaction::end(bool commit) noexcept {
    // Cleared first, so the destructor does not lower the depth again after a commit.
    open_ = false;
    if (--store_.transactionDepth_ != 0) {
        return 0;
    }
    if (commit) {
        const int code = run(store_.control(kCommit), store_.db_);
        if (code == SQLITE_DONE) {
            return 0;
        }
        // Kept before the rollback, so the caller gets the commit's error.
        error_ = store_.fail(code);
    }
    // A failed statement may have rolled the transaction back already.
    if (sqlite3_get_autocommit(store_.db_) == 0 &&
        run(store_.control(kRollback), store_.db_) != SQLITE_DONE) {
        sqlite3_exec(store_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return error_;
}

} // namespace win
