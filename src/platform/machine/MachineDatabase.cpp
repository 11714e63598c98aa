/*
 * Gives a store its SQLite connection and turns what goes wrong, in the file system or in SQLite,
 * into one Windows error. Opening settles the folder first, where failures come as system errors,
 * and only then lets SQLite touch the file. SQLite's result codes go through translate, which
 * answers the shared ones itself and takes the rest from the caller's Errors.
 */
#include "platform/machine/MachineDatabase.h"

#include "platform/WinError.h"
#include "platform/kernel/ErrnoTranslation.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace win {

namespace {

// A full disk is told apart before the store's flag is looked at. With ioAccessDenied false, EROFS
// gives errors.ioFailure like other causes.
DWORD translateIoFailure(int systemError, const MachineDatabase::Errors& errors) noexcept {
    if (systemError == ENOSPC) {
        return ERROR_DISK_FULL;
    }
    if (errors.ioAccessDenied && (systemError == EACCES || systemError == EROFS)) {
        return ERROR_ACCESS_DENIED;
    }
    return errors.ioFailure;
}

} // namespace

DWORD MachineDatabase::translate(sqlite3* db, int code, const Errors& errors) noexcept {
    const int systemError = db != nullptr ? sqlite3_system_errno(db) : 0;
    // The low byte of an extended result code is its primary code: 778 (SQLITE_IOERR_WRITE) & 0xFF
    // is 10, SQLITE_IOERR. Plain and extended codes therefore share these cases.
    switch (code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_FULL:
        return ERROR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
        return systemError != 0 ? translateErrno(systemError) : ERROR_CANTOPEN;
    case SQLITE_IOERR:
        return translateIoFailure(systemError, errors);
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return errors.corrupt;
    case SQLITE_CONSTRAINT:
        return errors.constraint;
    case SQLITE_TOOBIG:
        return errors.tooBig;
    default:
        return errors.other;
    }
}

DWORD MachineDatabase::open(const std::string& folder, const char* fileName, const Errors& errors,
                            sqlite3*& db) noexcept {
    db = nullptr;
    try {
        std::error_code made;
        std::filesystem::create_directories(folder, made);
        if (made) {
            return translateErrno(made.value());
        }
        // A folder that cannot be written (a read-only mount stops root too)
        // would otherwise surface as SQLite's retry of a read-only open.
        if (::access(folder.c_str(), W_OK) != 0) {
            return translateErrno(errno);
        }
        const std::string file = (std::filesystem::path(folder) / fileName).native();
        sqlite3* opened = nullptr;
        const int code = sqlite3_open_v2(
            file.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (code != SQLITE_OK) {
            // Must come before the close: translate reads the system error from this handle, which
            // SQLite usually supplies even when the open fails.
            const DWORD error = translate(opened, code, errors);
            sqlite3_close_v2(opened);
            return error;
        }
        db = opened;
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win
