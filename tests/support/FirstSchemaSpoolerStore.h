// A spooler.db as the first schema version left it: the queues and default
// printers tables only, with one queue "Old Printer". The spooler must take
// such a store up through every later schema step, so each step's tests
// start from it rather than from the version just before their own step.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace corvane::testing {

// Writes the store into folder (made when missing); printerInsert is the
// statement that adds the old queue, so a test can give it a driver or port.
inline void writeFirstSchemaSpoolerStore(
    const std::filesystem::path& folder,
    const std::string& printerInsert =
        "INSERT INTO printers(name, folded) VALUES('Old Printer', 'OLD PRINTER');") {
    std::filesystem::create_directories(folder);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "spooler.db").c_str(), &db), SQLITE_OK);
    const std::string schema =
        "CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT);"
        "INSERT INTO meta VALUES('schema-version', '1');"
        "CREATE TABLE printers(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
        " folded TEXT NOT NULL UNIQUE, share TEXT NOT NULL DEFAULT '', port TEXT NOT NULL"
        " DEFAULT '', driver TEXT NOT NULL DEFAULT '', comment TEXT NOT NULL DEFAULT '',"
        " location TEXT NOT NULL DEFAULT '', sepfile TEXT NOT NULL DEFAULT '', processor TEXT"
        " NOT NULL DEFAULT 'winprint', datatype TEXT NOT NULL DEFAULT 'RAW', parameters TEXT"
        " NOT NULL DEFAULT '', attributes INTEGER NOT NULL DEFAULT 0, priority INTEGER NOT NULL"
        " DEFAULT 1, defaultpriority INTEGER NOT NULL DEFAULT 0, starttime INTEGER NOT NULL"
        " DEFAULT 0, untiltime INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE defaultprinters(usersid TEXT PRIMARY KEY, printer INTEGER NOT NULL"
        " REFERENCES printers(id) ON DELETE CASCADE) WITHOUT ROWID;" +
        printerInsert;
    const int written = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
    EXPECT_EQ(written, SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

} // namespace corvane::testing
