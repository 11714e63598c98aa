/*
 * Runs one use of a statement it borrows from its owner: parameters are bound in a chain, step()
 * moves to a row, and the column readers look at that row. The destructor makes the statement
 * ready for its next use.
 */
#include "platform/machine/SqliteStatementUse.h"

#include <sqlite3.h>

namespace win {
namespace {

// Gives an empty blob a non-null address, since SQLite binds NULL for a null pointer even when the
// size is 0.
constexpr unsigned char kNoBytes[1] = {0};

} // namespace

SqliteStatementUse::~SqliteStatementUse() {
    if (sqlite3_stmt* statement = owner_.handle(); statement != nullptr) {
        // Resetting alone keeps the bindings, so they are cleared separately; otherwise the next
        // use could still see pointers to buffers that are gone.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
}

// Parameter indices count from 1, while the column indices of the readers below count from 0.
SqliteStatementUse& SqliteStatementUse::bind(int index, std::int64_t value) noexcept {
    sqlite3_bind_int64(owner_.handle(), index, value);
    return *this;
}

SqliteStatementUse& SqliteStatementUse::bind(int index, std::string_view text) noexcept {
    // A null pointer would bind NULL; empty text is text.
    sqlite3_bind_text(owner_.handle(), index, text.data() != nullptr ? text.data() : "",
                      static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
}

SqliteStatementUse& SqliteStatementUse::bindCopy(int index, std::string_view text) noexcept {
    // SQLITE_TRANSIENT makes SQLite copy the text before the call returns, so the caller's buffer
    // may go at once.
    sqlite3_bind_text(owner_.handle(), index, text.data() != nullptr ? text.data() : "",
                      static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatementUse& SqliteStatementUse::bindBlob(int index, const void* bytes,
                                                 std::size_t size) noexcept {
    sqlite3_bind_blob64(owner_.handle(), index, bytes != nullptr ? bytes : kNoBytes,
                        static_cast<sqlite3_uint64>(size), SQLITE_STATIC);
    return *this;
}

SqliteStatementUse& SqliteStatementUse::bindNull(int index) noexcept {
    sqlite3_bind_null(owner_.handle(), index);
    return *this;
}

int SqliteStatementUse::step() noexcept {
    return sqlite3_step(owner_.handle());
}

std::int64_t SqliteStatementUse::integer(int column) const noexcept {
    // A NULL column reads as 0 here; isNull() tells the two apart.
    return sqlite3_column_int64(owner_.handle(), column);
}

bool SqliteStatementUse::isNull(int column) const noexcept {
    return sqlite3_column_type(owner_.handle(), column) == SQLITE_NULL;
}

std::string_view SqliteStatementUse::text(int column) const noexcept {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(owner_.handle(), column));
    if (bytes == nullptr) {
        return {};
    }
    // The length is asked for after the text, because fetching the text may convert the value to
    // UTF-8 and change its byte count.
    return {bytes, static_cast<std::size_t>(sqlite3_column_bytes(owner_.handle(), column))};
}

std::pair<const BYTE*, DWORD> SqliteStatementUse::blob(int column) const noexcept {
    // An empty blob comes back as a null pointer with size 0, just as NULL does.
    const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(owner_.handle(), column));
    return {bytes, static_cast<DWORD>(sqlite3_column_bytes(owner_.handle(), column))};
}

} // namespace win
