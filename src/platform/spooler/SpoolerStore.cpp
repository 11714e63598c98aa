#include "platform/spooler/SpoolerStore.h"

#include "platform/WinError.h"
#include "platform/machine/MachineDatabase.h"
#include "platform/machine/MachineFolder.h"
#include "platform/registry/RegistryText.h"

#include <sqlite3.h>
#include <unistd.h>

#include <iterator>
#include <string_view>

namespace win::spooler {

enum class SpoolerStore::Sql : std::uint8_t {
    InsertPrinter,
    Printers,
    PrinterId,
    DefaultPrinter,
    SetDefaultPrinter,
    Count,
};

namespace {

constexpr const char* kStatements[] = {
    "INSERT INTO printers(name, folded, share, port, driver, comment, location, sepfile,"
    " processor, datatype, parameters, attributes, priority, defaultpriority, starttime,"
    " untiltime) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
    "SELECT name, share, port, driver, comment, location, sepfile, processor, datatype,"
    " parameters, attributes, priority, defaultpriority, starttime, untiltime"
    " FROM printers ORDER BY id",
    "SELECT id FROM printers WHERE folded = ?1",
    "SELECT p.name FROM defaultprinters d JOIN printers p ON p.id = d.printer"
    " WHERE d.usersid = ?1",
    "INSERT INTO defaultprinters(usersid, printer) SELECT ?1, id FROM printers"
    " WHERE folded = ?2 ON CONFLICT(usersid) DO UPDATE SET printer = excluded.printer",
};
static_assert(std::size(kStatements) == static_cast<std::size_t>(SpoolerStore::Sql::Count));

constexpr int kSchemaVersion = 1;
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS printers("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE,"
    " share TEXT NOT NULL DEFAULT '', port TEXT NOT NULL DEFAULT '',"
    " driver TEXT NOT NULL DEFAULT '', comment TEXT NOT NULL DEFAULT '',"
    " location TEXT NOT NULL DEFAULT '', sepfile TEXT NOT NULL DEFAULT '',"
    " processor TEXT NOT NULL DEFAULT 'winprint', datatype TEXT NOT NULL DEFAULT 'RAW',"
    " parameters TEXT NOT NULL DEFAULT '',"
    " attributes INTEGER NOT NULL DEFAULT 0, priority INTEGER NOT NULL DEFAULT 1,"
    " defaultpriority INTEGER NOT NULL DEFAULT 0, starttime INTEGER NOT NULL DEFAULT 0,"
    " untiltime INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS defaultprinters("
    " usersid TEXT PRIMARY KEY,"
    " printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE) WITHOUT ROWID;"
    "INSERT OR IGNORE INTO meta(name, value) VALUES('schema-version', 1);";
constexpr int kBusyTimeoutMilliseconds = 10000;

// What the spooler reports for SQLite's failures of its own: a name taken.
constexpr MachineDatabase::Errors kErrors{
    .ioFailure = ERROR_GEN_FAILURE,
    .ioAccessDenied = false,
    .corrupt = ERROR_GEN_FAILURE,
    .constraint = ERROR_PRINTER_ALREADY_EXISTS,
    .tooBig = ERROR_GEN_FAILURE,
    .other = ERROR_GEN_FAILURE,
};

std::mutex gLock;
SpoolerStore* gStore = nullptr; // of gStore's folder and process

} // namespace

// One use of a prepared statement: binds, steps and reads columns, and resets
// the statement when the use ends, whatever the way out.
class SpoolerStore::Statement {
public:
    explicit Statement(sqlite3_stmt* statement) noexcept : statement_(statement) {}
    ~Statement() {
        if (statement_ != nullptr) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    explicit operator bool() const noexcept { return statement_ != nullptr; }
    Statement& bind(int index, std::int64_t value) {
        sqlite3_bind_int64(statement_, index, value);
        return *this;
    }
    // The text is copied by SQLite, so a temporary may be bound.
    Statement& bind(int index, const std::u16string& text) {
        const std::string stored = registry::toStoredText(text);
        sqlite3_bind_text(statement_, index, stored.data(), static_cast<int>(stored.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bindFolded(int index, const std::u16string& name) {
        const std::string folded = registry::foldedName(name);
        sqlite3_bind_text(statement_, index, folded.data(), static_cast<int>(folded.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    int step() noexcept { return sqlite3_step(statement_); }
    std::int64_t integer(int column) const noexcept {
        return sqlite3_column_int64(statement_, column);
    }
    DWORD dword(int column) const noexcept { return static_cast<DWORD>(integer(column)); }
    std::u16string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        if (bytes == nullptr) {
            return {};
        }
        return registry::fromStoredText(std::string_view(
            bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))));
    }

private:
    sqlite3_stmt* statement_;
};

std::mutex& SpoolerStore::lock() noexcept {
    return gLock;
}

SpoolerStore::SpoolerStore(sqlite3* db, std::string folder, long pid)
    : db_(db), folder_(std::move(folder)), pid_(pid),
      statements_(static_cast<std::size_t>(Sql::Count), nullptr) {}

SpoolerStore::~SpoolerStore() {
    for (sqlite3_stmt* statement : statements_) {
        sqlite3_finalize(statement);
    }
    sqlite3_close_v2(db_);
}

DWORD SpoolerStore::current(SpoolerStore*& store) noexcept {
    std::string folder;
    try {
        folder = MachineFolder::path().native();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    const long pid = static_cast<long>(::getpid());
    if (gStore != nullptr && gStore->pid_ != pid) {
        // A forked child leaves its parent's connection alone and opens its own.
        gStore = nullptr;
    }
    if (gStore != nullptr && gStore->folder_ != folder) {
        delete gStore;
        gStore = nullptr;
    }
    if (gStore == nullptr) {
        if (const DWORD error = openFor(folder, gStore); error != 0) {
            return error;
        }
    }
    store = gStore;
    return 0;
}

DWORD SpoolerStore::openFor(const std::string& folder, SpoolerStore*& store) noexcept {
    sqlite3* db = nullptr;
    if (const DWORD error = MachineDatabase::open(folder, "spooler.db", kErrors, db); error != 0) {
        return error;
    }
    try {
        auto* opened = new SpoolerStore(db, folder, static_cast<long>(::getpid()));
        if (const DWORD error = opened->prepareSchema(); error != 0) {
            delete opened;
            return error;
        }
        store = opened;
        return 0;
    } catch (...) {
        sqlite3_close_v2(db);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD SpoolerStore::fail(int code) const noexcept {
    return MachineDatabase::translate(db_, code, kErrors);
}

DWORD SpoolerStore::execute(const char* sql) {
    const int code = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    return code == SQLITE_OK ? 0 : fail(code);
}

DWORD SpoolerStore::prepareSchema() {
    sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
    sqlite3_extended_result_codes(db_, 1);
    // WAL lets readers and a writer of different processes work at once; with
    // it, synchronous NORMAL keeps every commit through a killed process.
    if (const DWORD error = execute("PRAGMA journal_mode = WAL"); error != 0) {
        return error;
    }
    if (const DWORD error = execute("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON");
        error != 0) {
        return error;
    }
    // The schema is made in one transaction, so a second process opening the
    // store at the same moment sees all of it or none.
    if (const DWORD error = execute("BEGIN IMMEDIATE"); error != 0) {
        return error;
    }
    DWORD error = execute(kSchema);
    if (error == 0) {
        sqlite3_stmt* version = nullptr;
        sqlite3_prepare_v2(db_, "SELECT value FROM meta WHERE name = 'schema-version'", -1,
                           &version, nullptr);
        Statement read(version);
        // A store made by a newer build may hold what this one cannot keep.
        if (!read || read.step() != SQLITE_ROW || read.integer(0) > kSchemaVersion) {
            error = ERROR_GEN_FAILURE;
        }
        sqlite3_finalize(version);
    }
    if (error != 0) {
        execute("ROLLBACK");
        return error;
    }
    return execute("COMMIT");
}

sqlite3_stmt* SpoolerStore::statement(Sql which) {
    sqlite3_stmt*& slot = statements_[static_cast<std::size_t>(which)];
    if (slot == nullptr) {
        sqlite3_prepare_v3(db_, kStatements[static_cast<std::size_t>(which)], -1,
                           SQLITE_PREPARE_PERSISTENT, &slot, nullptr);
    }
    return slot;
}

DWORD SpoolerStore::addPrinter(const PrinterRecord& printer) {
    if (printer.name.empty() || printer.name.find_first_of(u",\\") != std::u16string::npos) {
        return ERROR_INVALID_PRINTER_NAME;
    }
    Statement insert(statement(Sql::InsertPrinter));
    if (!insert) {
        return fail(sqlite3_errcode(db_));
    }
    insert.bind(1, printer.name).bindFolded(2, printer.name).bind(3, printer.shareName);
    insert.bind(4, printer.portName).bind(5, printer.driverName).bind(6, printer.comment);
    insert.bind(7, printer.location).bind(8, printer.sepFile).bind(9, printer.printProcessor);
    insert.bind(10, printer.datatype).bind(11, printer.parameters);
    insert.bind(12, printer.attributes).bind(13, printer.priority);
    insert.bind(14, printer.defaultPriority).bind(15, printer.startTime);
    insert.bind(16, printer.untilTime);
    const int code = insert.step();
    return code == SQLITE_DONE ? 0 : fail(code);
}

DWORD SpoolerStore::printers(std::vector<PrinterRecord>& printers) {
    printers.clear();
    Statement select(statement(Sql::Printers));
    if (!select) {
        return fail(sqlite3_errcode(db_));
    }
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        PrinterRecord& printer = printers.emplace_back();
        printer.name = select.text(0);
        printer.shareName = select.text(1);
        printer.portName = select.text(2);
        printer.driverName = select.text(3);
        printer.comment = select.text(4);
        printer.location = select.text(5);
        printer.sepFile = select.text(6);
        printer.printProcessor = select.text(7);
        printer.datatype = select.text(8);
        printer.parameters = select.text(9);
        printer.attributes = select.dword(10);
        printer.priority = select.dword(11);
        printer.defaultPriority = select.dword(12);
        printer.startTime = select.dword(13);
        printer.untilTime = select.dword(14);
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

DWORD SpoolerStore::defaultPrinter(const std::u16string& userSid, std::u16string& printerName) {
    Statement select(statement(Sql::DefaultPrinter));
    if (!select) {
        return fail(sqlite3_errcode(db_));
    }
    select.bind(1, userSid);
    const int code = select.step();
    if (code == SQLITE_ROW) {
        printerName = select.text(0);
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : fail(code);
}

DWORD SpoolerStore::setDefaultPrinter(const std::u16string& userSid,
                                      const std::u16string& printerName) {
    // One statement, so the lookup of the printer and the change are one
    // transaction: a printer deleted meanwhile cannot become the default.
    Statement upsert(statement(Sql::SetDefaultPrinter));
    if (!upsert) {
        return fail(sqlite3_errcode(db_));
    }
    upsert.bind(1, userSid).bindFolded(2, printerName);
    const int code = upsert.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    return sqlite3_changes(db_) == 0 ? ERROR_INVALID_PRINTER_NAME : 0;
}

} // namespace win::spooler
