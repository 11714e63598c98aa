// A prepared SQLite statement and its one owner: the statement is finalized
// exactly once, when its owner is destroyed or finalizes it, and never used
// after that. A statement is used through SqliteStatementUse, which resets it
// when the use ends.
#pragma once

#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace win {

class SqliteStatement {
public:
    SqliteStatement() noexcept = default;
    ~SqliteStatement() { finalize(); }
    SqliteStatement(SqliteStatement&& other) noexcept : statement_(other.statement_) {
        other.statement_ = nullptr;
    }
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Prepares sql on db, finalizing what was held before; persistent for a
    // statement kept for the connection's life. SQLite's result code.
    int prepare(sqlite3* db, std::string_view sql, bool persistent) noexcept;
    void finalize() noexcept;

    sqlite3_stmt* handle() const noexcept { return statement_; }
    explicit operator bool() const noexcept { return statement_ != nullptr; }

private:
    sqlite3_stmt* statement_ = nullptr;
};

} // namespace win
