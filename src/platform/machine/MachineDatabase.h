// A SQLite database file in the emulated machine's folder, opened the way the
// machine's stores (registry.db, spooler.db) open theirs, and SQLite's failures
// translated into the Windows errors each store reports.
//
// The folder is created when missing and must be writable; the file is opened
// read-write (created when missing) without SQLite's own mutex, since every
// store runs each use under its own process lock. Each store names the Windows
// meaning of the failures that differ between them (Errors); the rest (a full
// disk, a refused write, a missing file, no memory, a busy file) read the same
// for all.
#pragma once

#include "platform/WinTypes.h"

#include <string>

struct sqlite3;

namespace win {

class MachineDatabase {
public:
    // What a store reports for the SQLite failures whose meaning is its own.
    struct Errors {
        DWORD ioFailure;     // an I/O failure other than a full disk
        bool ioAccessDenied; // an I/O failure from EACCES/EROFS is ERROR_ACCESS_DENIED
        DWORD corrupt;       // a damaged file, or one that is no database
        DWORD constraint;    // a broken constraint
        DWORD tooBig;        // a text or blob over SQLite's limit
        DWORD other;         // any other failure
    };

    // 0 for SQLITE_OK, SQLITE_ROW and SQLITE_DONE, else the Windows error of
    // code (db, when not null, tells the system error behind it).
    static DWORD translate(sqlite3* db, int code, const Errors& errors) noexcept;

    // Opens folder/fileName into db, creating the folder and the file when
    // missing. 0 or the Windows error of the failure (db is then left null).
    static DWORD open(const std::string& folder, const char* fileName, const Errors& errors,
                      sqlite3*& db) noexcept;
};

} // namespace win
