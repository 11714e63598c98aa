// One use of a prepared statement (SqliteStatement): binds parameters, steps,
// reads columns, and when the use ends, whatever the way out, resets the
// statement and clears its bindings, so no cached statement holds a read
// snapshot or a bound buffer past its use. The reset happens only while the
// owner still holds the statement: a use never touches a finalized one.
//
// Text and blobs bound by bind() are not copied: they must outlive the use.
// bindCopy() copies, for temporaries.
#pragma once

#include "platform/WinTypes.h"
#include "platform/machine/SqliteStatement.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace win {

class SqliteStatementUse {
public:
    explicit SqliteStatementUse(SqliteStatement& statement) noexcept : owner_(statement) {}
    ~SqliteStatementUse();
    SqliteStatementUse(const SqliteStatementUse&) = delete;
    SqliteStatementUse& operator=(const SqliteStatementUse&) = delete;

    // False when the statement could not be prepared.
    explicit operator bool() const noexcept { return static_cast<bool>(owner_); }

    SqliteStatementUse& bind(int index, std::int64_t value) noexcept;
    SqliteStatementUse& bind(int index, std::string_view text) noexcept;
    SqliteStatementUse& bindCopy(int index, std::string_view text) noexcept;
    // An empty blob (never NULL) for size 0, whatever bytes is.
    SqliteStatementUse& bindBlob(int index, const void* bytes, std::size_t size) noexcept;
    SqliteStatementUse& bindNull(int index) noexcept;

    // SQLite's result code: SQLITE_ROW, SQLITE_DONE or a failure.
    int step() noexcept;

    std::int64_t integer(int column) const noexcept;
    bool isNull(int column) const noexcept;
    // Valid until the next step or the end of the use.
    std::string_view text(int column) const noexcept;
    std::pair<const BYTE*, DWORD> blob(int column) const noexcept;

private:
    SqliteStatement& owner_;
};

} // namespace win
