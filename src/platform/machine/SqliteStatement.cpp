/*
 * Moves, prepares and finalizes the one SQLite handle an owner holds, which is null whenever there
 * is nothing to finalize.
 */
#include "platform/machine/SqliteStatement.h"

#include <sqlite3.h>

namespace win {

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        // The handle held before would leak if it were overwritten.
        finalize();
        statement_ = other.statement_;
        other.statement_ = nullptr;
    }
    return *this;
}

int SqliteStatement::prepare(sqlite3* db, std::string_view sql, bool persistent) noexcept {
    finalize();
    // On failure SQLite sets the handle to null, so the owner tests false.
    return sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()),
                              persistent ? SQLITE_PREPARE_PERSISTENT : 0, &statement_, nullptr);
}

void SqliteStatement::finalize() noexcept {
    if (statement_ != nullptr) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}

} // namespace win
