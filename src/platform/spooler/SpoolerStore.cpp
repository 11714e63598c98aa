#include "platform/spooler/SpoolerStore.h"

#include "platform/WinError.h"
#include "platform/machine/SqliteStatementUse.h"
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

// Step i takes the schema from version i to i + 1. Step 1 also takes up a
// file of version 1 made before the steps, which has all of it.
constexpr const char* kSchemaSteps[] = {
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
    " printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE) WITHOUT ROWID;",
};

// What the spooler reports for SQLite's failures of its own: a name taken.
constexpr MachineDatabase::Errors kErrors{
    .ioFailure = ERROR_GEN_FAILURE,
    .ioAccessDenied = false,
    .corrupt = ERROR_GEN_FAILURE,
    .constraint = ERROR_PRINTER_ALREADY_EXISTS,
    .tooBig = ERROR_GEN_FAILURE,
    .other = ERROR_GEN_FAILURE,
};

constexpr MachineStore::Layout kLayout{
    .fileName = "spooler.db",
    .errors = kErrors,
    .schemaSteps = kSchemaSteps,
    .statements = kStatements,
};

// One use of a spooler statement: wide text in and out, as the store keeps it.
class Use : public SqliteStatementUse {
public:
    using SqliteStatementUse::SqliteStatementUse;

    // The text is copied by SQLite, so a temporary may be bound.
    Use& bindText(int index, const std::u16string& text) {
        bindCopy(index, registry::toStoredText(text));
        return *this;
    }
    Use& bindFolded(int index, const std::u16string& name) {
        bindCopy(index, registry::foldedName(name));
        return *this;
    }
    Use& bindNumber(int index, std::int64_t value) {
        bind(index, value);
        return *this;
    }
    DWORD dword(int column) const noexcept { return static_cast<DWORD>(integer(column)); }
    std::u16string wideText(int column) const { return registry::fromStoredText(text(column)); }
};

} // namespace

constinit MachineStoreSlot SpoolerStore::slot_(&SpoolerStore::openFor);

SpoolerStore::SpoolerStore(std::string folder, long pid)
    : MachineStore(kLayout, std::move(folder), pid) {}

DWORD SpoolerStore::current(SpoolerStore*& store) noexcept {
    MachineStore* opened = nullptr;
    const DWORD error = slot_.current(opened);
    store = static_cast<SpoolerStore*>(opened);
    return error;
}

DWORD SpoolerStore::openFor(const std::string& folder,
                            std::unique_ptr<MachineStore>& store) noexcept {
    try {
        std::unique_ptr<SpoolerStore> opened(
            new SpoolerStore(folder, static_cast<long>(::getpid())));
        if (const DWORD error = opened->open(); error != 0) {
            return error;
        }
        store = std::move(opened);
        return 0;
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

SqliteStatement& SpoolerStore::statement(Sql which) noexcept {
    return MachineStore::statement(static_cast<std::size_t>(which));
}

DWORD SpoolerStore::addPrinter(const PrinterRecord& printer) {
    if (printer.name.empty() || printer.name.find_first_of(u",\\") != std::u16string::npos) {
        return ERROR_INVALID_PRINTER_NAME;
    }
    Use insert(statement(Sql::InsertPrinter));
    if (!insert) {
        return lastFailure();
    }
    insert.bindText(1, printer.name).bindFolded(2, printer.name).bindText(3, printer.shareName);
    insert.bindText(4, printer.portName)
        .bindText(5, printer.driverName)
        .bindText(6, printer.comment);
    insert.bindText(7, printer.location)
        .bindText(8, printer.sepFile)
        .bindText(9, printer.printProcessor);
    insert.bindText(10, printer.datatype).bindText(11, printer.parameters);
    insert.bindNumber(12, printer.attributes).bindNumber(13, printer.priority);
    insert.bindNumber(14, printer.defaultPriority).bindNumber(15, printer.startTime);
    insert.bindNumber(16, printer.untilTime);
    const int code = insert.step();
    return code == SQLITE_DONE ? 0 : fail(code);
}

DWORD SpoolerStore::printers(std::vector<PrinterRecord>& printers) {
    printers.clear();
    Use select(statement(Sql::Printers));
    if (!select) {
        return lastFailure();
    }
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        PrinterRecord& printer = printers.emplace_back();
        printer.name = select.wideText(0);
        printer.shareName = select.wideText(1);
        printer.portName = select.wideText(2);
        printer.driverName = select.wideText(3);
        printer.comment = select.wideText(4);
        printer.location = select.wideText(5);
        printer.sepFile = select.wideText(6);
        printer.printProcessor = select.wideText(7);
        printer.datatype = select.wideText(8);
        printer.parameters = select.wideText(9);
        printer.attributes = select.dword(10);
        printer.priority = select.dword(11);
        printer.defaultPriority = select.dword(12);
        printer.startTime = select.dword(13);
        printer.untilTime = select.dword(14);
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

DWORD SpoolerStore::defaultPrinter(const std::u16string& userSid, std::u16string& printerName) {
    Use select(statement(Sql::DefaultPrinter));
    if (!select) {
        return lastFailure();
    }
    select.bindText(1, userSid);
    const int code = select.step();
    if (code == SQLITE_ROW) {
        printerName = select.wideText(0);
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : fail(code);
}

DWORD SpoolerStore::setDefaultPrinter(const std::u16string& userSid,
                                      const std::u16string& printerName) {
    // One statement, so the lookup of the printer and the change are one
    // transaction: a printer deleted meanwhile cannot become the default.
    Use upsert(statement(Sql::SetDefaultPrinter));
    if (!upsert) {
        return lastFailure();
    }
    upsert.bindText(1, userSid).bindFolded(2, printerName);
    const int code = upsert.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    return sqlite3_changes(connection()) == 0 ? ERROR_INVALID_PRINTER_NAME : 0;
}

} // namespace win::spooler
