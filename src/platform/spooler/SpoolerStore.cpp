/*
 * Keeps print queues, jobs, forms, ports, drivers, other machines' print servers and the
 * connections to them in an SQLite database. A method picks its statement by an Sql value, wraps
 * it in a Use, binds by number, steps, and turns SQLite's result into a Windows error code,
 * through fail() or with a code of its own. Changes made of several statements run in a
 * StoreTransaction, and an error returns before its commit(). queueAccess() turns a queue's name
 * into the row id that most other queue and job methods take, and a rename leaves that id alone.
 * Names are mostly looked up by a folded copy stored beside the spelling given.
 */
#include "platform/spooler/SpoolerStore.h"

#include "platform/WinError.h"
#include "platform/machine/SqliteStatementUse.h"
#include "platform/machine/StoreTransaction.h"
#include "platform/registry/RegistryText.h"
#include "platform/spooler/DriversSchema.h"
#include "platform/spooler/Forms.h"
#include "platform/spooler/FormsSchema.h"
#include "platform/spooler/PrintServersSchema.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

namespace win::spooler {

// Each value is the index of its text in kStatements, so an entry must be added at the same place
// in both lists. Two entries swapped in only one of them would still compile and would run the
// wrong SQL.
enum class SpoolerStore::Sql : std::uint8_t {
    InsertPrinter,
    Printers,
    PrinterId,
    DefaultPrinter,
    SetDefaultPrinter,
    QueueById,
    QueueAccessByName,
    SetQueueExtras,
    UpdateQueue,
    SetQueueDevMode,
    PrinterDataValue,
    SetPrinterDataValue,
    DeletePrinterDataValue,
    InsertJob,
    JobById,
    JobsOfPrinter,
    UpdateJob,
    PlaceJob,
    DeleteJob,
    JobIdInUse,
    MetaNumber,
    SetMetaNumber,
    InsertForm,
    Forms,
    FormFlags,
    UpdateForm,
    DeleteBuiltInForms,
    InsertPort,
    Ports,
    InsertPrintServer,
    PrintServerId,
    InsertServerPort,
    InsertServerPortValue,
    InsertServerShare,
    ServerShares,
    ServerPortByName,
    ServerPortValues,
    InsertConnection,
    ConnectionByName,
    ConnectionById,
    Connections,
    BidiValue,
    SetBidiValue,
    InsertDriverPackage,
    InsertDriver,
    StagedDriver,
    UninstallDrivers,
    InstallDriver,
    InstalledDriver,
    InstalledDrivers,
    Count,
};

namespace {

// Parameters are bound by number and columns read by position, so a change to a text has to be
// carried into the method that binds it and the helper that reads it. The numbering is each text's
// own: InsertJob takes the queue as ?13, JobById as ?1 and UpdateJob as ?6. Inserts that select
// from printers add no row when the printer is missing, and the methods detect that with
// sqlite3_changes().
constexpr const char* kStatements[] = {
    "INSERT INTO printers(name, folded, share, port, driver, comment, location, sepfile,"
    " processor, datatype, parameters, attributes, priority, defaultpriority, starttime,"
    " untiltime) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16)",
    "SELECT name, share, port, driver, comment, location, sepfile, processor, datatype,"
    " parameters, attributes, priority, defaultpriority, starttime, untiltime, devmode, status"
    " FROM printers ORDER BY id",
    "SELECT id FROM printers WHERE folded = ?1",
    "SELECT p.name FROM defaultprinters d JOIN printers p ON p.id = d.printer"
    " WHERE d.usersid = ?1",
    "INSERT INTO defaultprinters(usersid, printer) SELECT ?1, id FROM printers"
    " WHERE folded = ?2 ON CONFLICT(usersid) DO UPDATE SET printer = excluded.printer",
    "SELECT name, share, port, driver, comment, location, sepfile, processor, datatype,"
    " parameters, attributes, priority, defaultpriority, starttime, untiltime, devmode, status,"
    " security FROM printers WHERE id = ?1",
    "SELECT id, security FROM printers WHERE folded = ?1",
    "UPDATE printers SET devmode = ?2, status = ?3, security = ?4 WHERE folded = ?1",
    "UPDATE printers SET name = ?2, folded = ?3, share = ?4, port = ?5, driver = ?6, comment = ?7,"
    " location = ?8, sepfile = ?9, processor = ?10, datatype = ?11, parameters = ?12,"
    " attributes = ?13, priority = ?14, defaultpriority = ?15, starttime = ?16, untiltime = ?17,"
    " devmode = ?18, security = ?19 WHERE id = ?1",
    "UPDATE printers SET devmode = ?2 WHERE id = ?1",
    "SELECT type, data FROM printerdata WHERE printer = ?1 AND key = ?2 AND name = ?3",
    "INSERT INTO printerdata(printer, key, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
    " ON CONFLICT(printer, key, name) DO UPDATE SET type = excluded.type, data = excluded.data",
    "DELETE FROM printerdata WHERE printer = ?1 AND key = ?2 AND name = ?3",
    "INSERT INTO jobs(id, printer, machine, username, ownersid, document, datatype, parameters,"
    " submitted, status, priority, size, ended, place)"
    " SELECT ?1, id, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
    " (SELECT COALESCE(MAX(place), 0) + 1 FROM jobs) FROM printers WHERE id = ?13",
    "SELECT j.id, p.name, j.machine, j.username, j.ownersid, j.document, j.datatype,"
    " j.parameters, j.submitted, j.status, j.priority, j.size, j.ended,"
    " (SELECT COUNT(*) FROM jobs k WHERE k.printer = j.printer AND k.place <= j.place)"
    " FROM jobs j JOIN printers p ON p.id = j.printer WHERE j.printer = ?1 AND j.id = ?2",
    "SELECT j.id, p.name, j.machine, j.username, j.ownersid, j.document, j.datatype,"
    " j.parameters, j.submitted, j.status, j.priority, j.size, j.ended, j.place"
    " FROM jobs j JOIN printers p ON p.id = j.printer WHERE j.printer = ?1 ORDER BY j.place",
    "UPDATE jobs SET parameters = ?1, status = ?2, size = ?3, ended = ?4"
    " WHERE id = ?5 AND printer = ?6",
    "UPDATE jobs SET place = ?1 WHERE id = ?2",
    "DELETE FROM jobs WHERE id = ?1 AND printer = ?2",
    "SELECT 1 FROM jobs WHERE id = ?1",
    "SELECT value FROM meta WHERE name = ?1",
    "INSERT OR REPLACE INTO meta(name, value) VALUES(?1, ?2)",
    "INSERT INTO forms(name, folded, flags, width, height, arealeft, areatop, arearight,"
    " areabottom, keyword) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"
    " ON CONFLICT(folded) DO NOTHING",
    "SELECT name, flags, width, height, arealeft, areatop, arearight, areabottom, keyword"
    " FROM forms ORDER BY flags <> 1, id",
    "SELECT flags FROM forms WHERE folded = ?1",
    "UPDATE forms SET width = ?2, height = ?3, arealeft = ?4, areatop = ?5, arearight = ?6,"
    " areabottom = ?7 WHERE folded = ?1",
    "DELETE FROM forms WHERE flags = 1",
    "INSERT INTO ports(name, folded, monitor, description) VALUES(?1, ?2, ?3, ?4)",
    "SELECT name, monitor, description FROM ports ORDER BY id",
    "INSERT INTO printservers(name, folded) VALUES(?1, ?2)",
    "SELECT id, name FROM printservers WHERE folded = ?1",
    "INSERT INTO serverports(server, name, folded, monitor, description)"
    " VALUES(?1, ?2, ?3, ?4, ?5)",
    "INSERT INTO serverportvalues(port, name, folded, value) VALUES(?1, ?2, ?3, ?4)",
    "INSERT INTO servershares(server, name, share, folded, port, driver)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
    "SELECT name, share, port, driver FROM servershares WHERE server = ?1 ORDER BY id",
    "SELECT id, name, monitor, description FROM serverports WHERE server = ?1 AND folded = ?2",
    "SELECT name, value FROM serverportvalues WHERE port = ?1 ORDER BY rowid",
    "INSERT INTO connections(name, folded) VALUES(?1, ?2)",
    "SELECT id, name FROM connections WHERE folded = ?1",
    "SELECT name FROM connections WHERE id = ?1",
    "SELECT name FROM connections ORDER BY id",
    // No row: the queue is gone; a row of NULLs: the device does not answer
    // the schema.
    "SELECT b.type, b.data FROM printers p"
    " LEFT JOIN bidivalues b ON b.printer = p.id AND b.schema = ?2 WHERE p.id = ?1",
    "INSERT INTO bidivalues(printer, schema, type, data) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(printer, schema) DO UPDATE SET type = excluded.type, data = excluded.data",
    "INSERT INTO driverpackages(inf, folded, folder) VALUES(?1, ?2, ?3)",
    "INSERT INTO drivers(package, name, folded, environment, envfolded, version, driverpath,"
    " datafile, configfile, helpfile, dependents, monitor, datatype, previousnames, mfg, oemurl,"
    " hardwareid, provider, driverdate, driverversion, devmodesize, devmodeprivate)"
    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18,"
    " ?19, ?20, ?21, ?22)",
    "SELECT d.id FROM drivers d JOIN driverpackages p ON p.id = d.package"
    " WHERE d.folded = ?1 AND d.envfolded = ?2 AND (?3 = '' OR p.folded = ?3)"
    " ORDER BY p.id DESC LIMIT 1",
    "UPDATE drivers SET installed = 0 WHERE installed > 0 AND id <> ?1 AND (folded, envfolded) ="
    " (SELECT folded, envfolded FROM drivers WHERE id = ?1)",
    "UPDATE drivers SET installed = (SELECT COALESCE(MAX(installed), 0) + 1 FROM drivers)"
    " WHERE id = ?1",
    "SELECT name, environment, version, driverpath, datafile, configfile, helpfile, dependents, "
    "monitor, datatype, previousnames, mfg, oemurl, hardwareid, provider, driverdate, "
    "driverversion, devmodesize, devmodeprivate FROM drivers WHERE installed > 0 AND folded = ?1 "
    "AND envfolded = ?2",
    "SELECT name, environment, version, driverpath, datafile, configfile, helpfile, dependents, "
    "monitor, datatype, previousnames, mfg, oemurl, hardwareid, provider, driverdate, "
    "driverversion, devmodesize, devmodeprivate FROM drivers WHERE installed > 0 AND (?1 = '' OR "
    "envfolded = ?1)"
    " ORDER BY installed",
};
// Count is the last enumerator, so its value is the number of statements. This catches a text
// added without its enumerator, or the reverse, but not a difference in order.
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
    // Each queue's default device mode (NULL: the store makes one), status and
    // security descriptor (NULL: the default one); its printer data, keys and
    // names compared folded.
    "ALTER TABLE printers ADD COLUMN devmode BLOB;"
    "ALTER TABLE printers ADD COLUMN status INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE printers ADD COLUMN security BLOB;"
    "CREATE TABLE IF NOT EXISTS printerdata("
    " printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,"
    " key TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " PRIMARY KEY(printer, key, name)) WITHOUT ROWID;",
    "CREATE TABLE IF NOT EXISTS jobs("
    " id INTEGER PRIMARY KEY,"
    " printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,"
    " machine TEXT NOT NULL DEFAULT '', username TEXT NOT NULL DEFAULT '',"
    " ownersid TEXT NOT NULL DEFAULT '', document TEXT NOT NULL DEFAULT '',"
    " datatype TEXT NOT NULL DEFAULT '', parameters TEXT NOT NULL DEFAULT '',"
    " submitted INTEGER NOT NULL DEFAULT 0, status INTEGER NOT NULL DEFAULT 0,"
    " priority INTEGER NOT NULL DEFAULT 1, size INTEGER NOT NULL DEFAULT 0,"
    " ended INTEGER NOT NULL DEFAULT 0, place INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS jobsbyplace ON jobs(printer, place);",
    kFormsSchemaStep,
    // The ports, names compared folded (upper case), seeded with a fresh Windows' local
    // ports in the order it lists them.
    "CREATE TABLE IF NOT EXISTS ports("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL, folded TEXT NOT NULL UNIQUE,"
    " monitor TEXT NOT NULL DEFAULT '', description TEXT NOT NULL DEFAULT '');"
    "INSERT OR IGNORE INTO ports(name, folded, monitor, description) VALUES"
    " ('COM1:', 'COM1:', 'Local Port', 'Local Port'),"
    " ('COM2:', 'COM2:', 'Local Port', 'Local Port'),"
    " ('COM3:', 'COM3:', 'Local Port', 'Local Port'),"
    " ('COM4:', 'COM4:', 'Local Port', 'Local Port'),"
    " ('FILE:', 'FILE:', 'Local Port', 'Local Port'),"
    " ('LPT1:', 'LPT1:', 'Local Port', 'Local Port'),"
    " ('LPT2:', 'LPT2:', 'Local Port', 'Local Port'),"
    " ('LPT3:', 'LPT3:', 'Local Port', 'Local Port'),"
    " ('PORTPROMPT:', 'PORTPROMPT:', 'Local Port', 'Local Port'),"
    " ('nul:', 'NUL:', 'Local Port', 'Local Port');",
    kPrintServersSchemaStep,
    // What each queue's device answers on its bidirectional channel: one
    // value per schema path (compared exactly, as the bidi schema is), its
    // bidi data type and bytes.
    "CREATE TABLE IF NOT EXISTS bidivalues("
    " printer INTEGER NOT NULL REFERENCES printers(id) ON DELETE CASCADE,"
    " schema TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    " PRIMARY KEY(printer, schema)) WITHOUT ROWID;",
    kDriversSchemaStep,
    // Windows lists its local ports under the monitor "Local Monitor" (the
    // registry keeps that monitor under "Local Port", the ports' description).
    "UPDATE ports SET monitor = 'Local Monitor' WHERE monitor = 'Local Port';",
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

// The constraint code in kErrors fits a taken printer name only. Inserts into other tables that
// can meet a taken name, such as those of addPort() and insertRow(), therefore test for
// SQLITE_CONSTRAINT themselves before they hand a code to fail().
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
        // wideText() is the way back: it applies fromStoredText() to what toStoredText() made
        // here.
        bindCopy(index, registry::toStoredText(text));
        return *this;
    }
    // Binds the form of a name that lookups compare. A statement that writes a name with a folded
    // column needs this and bindText() with the same name, or the row would be found under a name
    // other than the one it shows.
    Use& bindFolded(int index, const std::u16string& name) {
        bindCopy(index, registry::foldedName(name));
        return *this;
    }
    // A DWORD widens to a non-negative 64-bit number, so attributes of 0x80000000 are stored as
    // 2147483648, and dword() narrows them to the same bits again.
    Use& bindNumber(int index, std::int64_t value) {
        bind(index, value);
        return *this;
    }
    // Empty bytes are bound as NULL: the store's "none, use the default".
    Use& bindBytesOrNull(int index, const std::vector<BYTE>& bytes) {
        if (bytes.empty()) {
            bindNull(index);
        } else {
            bindBlob(index, bytes.data(), bytes.size());
        }
        return *this;
    }
    // The reverse of bindBytesOrNull(): a NULL column comes back as empty bytes. A zero-length
    // blob does too, so a reader that must tell the two apart has to ask isNull(), as bidiValue()
    // does.
    std::vector<BYTE> bytes(int column) const {
        const auto [data, size] = blob(column);
        return data == nullptr ? std::vector<BYTE>() : std::vector<BYTE>(data, data + size);
    }
    DWORD dword(int column) const noexcept { return static_cast<DWORD>(integer(column)); }
    std::u16string wideText(int column) const { return registry::fromStoredText(text(column)); }
};

// The queue columns that the printer listing and the queue-by-id select both
// start with, in this order.
void readPrinterColumns(const Use& select, PrinterRecord& printer) {
    // The listing ends at status, column 16. The queue-by-id select has one more column, the
    // security descriptor, which queue() reads itself, so records from printers() come without it.
    // A column put in front of one of these shifts all later indexes in both statements.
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
    printer.devMode = select.bytes(15);
    printer.status = select.dword(16);
}

} // namespace

// Constant initialisation has the slot ready before any dynamic initialiser runs, so code that
// asks for the store while the program is still starting finds it set up.
constinit MachineStoreSlot SpoolerStore::slot_(&SpoolerStore::openFor);

SpoolerStore::SpoolerStore(std::string folder, long pid)
    : MachineStore(kLayout, std::move(folder), pid) {}

DWORD SpoolerStore::current(SpoolerStore*& store) noexcept {
    MachineStore* opened = nullptr;
    const DWORD error = slot_.current(opened);
    // The slot knows only the base type. The cast holds because openFor(), the opener this slot
    // was given, creates nothing but SpoolerStore objects.
    store = static_cast<SpoolerStore*>(opened);
    return error;
}

// The slot's opener. store is assigned only after open() has succeeded, so a failed open hands
// nothing over and the half-opened object is destroyed here. The function is noexcept, so whatever
// is thrown on the way has to end as an error code.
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

// The enumerator's number is the index into the statements that kLayout handed to the base class.
SqliteStatement& SpoolerStore::statement(Sql which) noexcept {
    return MachineStore::statement(static_cast<std::size_t>(which));
}

// Inserts a queue without its device mode, status and security descriptor, which addQueue() writes
// in a second step. The new row has NULL for the two blobs and 0 for the status until then. A name
// that folds to an existing queue's breaks the unique column and comes back from fail() as
// ERROR_PRINTER_ALREADY_EXISTS.
DWORD SpoolerStore::addPrinter(const PrinterRecord& printer) {
    // In Windows a backslash divides server and printer, as in \\server\printer, so a local queue
    // with one in its name could be read as a queue on another machine. updateQueue() repeats this
    // test, as a rename must keep the same rule.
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

// Queues come in id order, which is the order they were created in, since AUTOINCREMENT hands out
// rising ids. If a step fails midway, the rows read so far stay in the vector beside the error.
DWORD SpoolerStore::printers(std::vector<PrinterRecord>& printers) {
    printers.clear();
    Use select(statement(Sql::Printers));
    if (!select) {
        return lastFailure();
    }
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        PrinterRecord& printer = printers.emplace_back();
        readPrinterColumns(select, printer);
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

// The default is stored as the printer's row id and its name is taken from the join, so a renamed
// queue is reported under its new name. The user's SID is compared exactly, not folded. Without a
// default the answer is ERROR_FILE_NOT_FOUND and printerName keeps its old value.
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
    // The insert takes its row from a select on printers, so no change means that no printer has
    // this name. Choosing the same default again still counts as one change, because SQLite counts
    // the rows an update matched, not the values that differ.
    return sqlite3_changes(connection()) == 0 ? ERROR_INVALID_PRINTER_NAME : 0;
}

// Built-in forms come first: the select sorts on flags <> 1, which is 0 for them and 1 for the
// others, and by id within each group.
DWORD SpoolerStore::forms(std::vector<FormRecord>& forms) {
    forms.clear();
    Use select(statement(Sql::Forms));
    if (!select) {
        return lastFailure();
    }
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        FormRecord& form = forms.emplace_back();
        form.name = select.wideText(0);
        form.flags = select.dword(1);
        form.width = static_cast<LONG>(select.integer(2));
        form.height = static_cast<LONG>(select.integer(3));
        form.left = static_cast<LONG>(select.integer(4));
        form.top = static_cast<LONG>(select.integer(5));
        form.right = static_cast<LONG>(select.integer(6));
        form.bottom = static_cast<LONG>(select.integer(7));
        // The keyword is kept as raw bytes, so it is copied by length and does not pass through
        // fromStoredText() as the name does.
        const auto [bytes, size] = select.blob(8);
        form.keyword.assign(reinterpret_cast<const char*>(bytes), size);
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

// Opens no transaction of its own, so addFormsNotKnown() and replaceBuiltInForms() can call it in
// a loop inside theirs. An existing form is never overwritten: its name answers ERROR_FILE_EXISTS,
// and the two callers treat that code differently.
DWORD SpoolerStore::addForm(const FormRecord& form) {
    Use insert(statement(Sql::InsertForm));
    if (!insert) {
        return lastFailure();
    }
    insert.bindText(1, form.name).bindFolded(2, form.name).bindNumber(3, form.flags);
    insert.bindNumber(4, form.width).bindNumber(5, form.height).bindNumber(6, form.left);
    insert.bindNumber(7, form.top).bindNumber(8, form.right).bindNumber(9, form.bottom);
    insert.bindBlob(10, form.keyword.data(), form.keyword.size());
    const int code = insert.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    // The conflict clause keeps a name taken by another process meanwhile
    // from surfacing as a constraint failure.
    return sqlite3_changes(connection()) == 0 ? ERROR_FILE_EXISTS : 0;
}

// Changes the size and the printable area of a form that is not built in. Only those six numbers
// are taken from form; its name, flags and keyword are ignored, so a form cannot be renamed or
// made built-in this way.
DWORD SpoolerStore::setForm(const std::u16string& name, const FormRecord& form) {
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    {
        // The lookup shares the update's transaction, so the flags tested are those of the row
        // that is changed. It also proves that the row exists, which is why the update below does
        // not count its changes. The braces end the use of the select before the update begins.
        Use select(statement(Sql::FormFlags));
        if (!select) {
            return lastFailure();
        }
        select.bindFolded(1, name);
        const int code = select.step();
        if (code == SQLITE_DONE) {
            return ERROR_INVALID_FORM_NAME;
        }
        if (code != SQLITE_ROW) {
            return fail(code);
        }
        // Built-in forms cannot be edited one by one; replaceBuiltInForms() exchanges them as a
        // set.
        if (select.dword(0) == FORM_BUILTIN) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    Use update(statement(Sql::UpdateForm));
    if (!update) {
        return lastFailure();
    }
    update.bindFolded(1, name).bindNumber(2, form.width).bindNumber(3, form.height);
    update.bindNumber(4, form.left).bindNumber(5, form.top).bindNumber(6, form.right);
    update.bindNumber(7, form.bottom);
    const int code = update.step();
    return code == SQLITE_DONE ? transaction.commit() : fail(code);
}

// A form whose name is already stored keeps its stored size and the loop goes on, so a second call
// with the same list adds nothing. Any other error returns before the commit.
DWORD SpoolerStore::addFormsNotKnown(const std::vector<FormRecord>& forms) {
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    for (const FormRecord& form : forms) {
        if (const DWORD error = addForm(form); error != 0 && error != ERROR_FILE_EXISTS) {
            return error;
        }
    }
    return transaction.commit();
}

// The old built-in forms must be deleted first, since addForm() does not overwrite and would
// answer ERROR_FILE_EXISTS for each name still there. A form that is not built in survives the
// delete. If it bears one of the new names, that same error ends the call before the commit,
// unlike in addFormsNotKnown().
DWORD SpoolerStore::replaceBuiltInForms(const std::vector<FormRecord>& forms) {
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    {
        Use remove(statement(Sql::DeleteBuiltInForms));
        if (!remove) {
            return lastFailure();
        }
        if (const int code = remove.step(); code != SQLITE_DONE) {
            return fail(code);
        }
    }
    // Each form is copied so that its flag can be forced without changing the caller's list.
    // FORM_BUILTIN is 1, the value DeleteBuiltInForms looks for, so the next replacement finds
    // these rows again.
    for (FormRecord form : forms) {
        form.flags = FORM_BUILTIN;
        if (const DWORD error = addForm(form); error != 0) {
            return error;
        }
    }
    return transaction.commit();
}

} // namespace win::spooler

namespace win::spooler {

// Creates a complete queue in two steps: addPrinter() checks the name and inserts the row, then an
// update adds the device mode, status and security descriptor. One transaction covers both, so
// other connections do not see a queue that still lacks its descriptor.
DWORD SpoolerStore::addQueue(const PrinterRecord& printer) {
    StoreTransaction transaction(*this);
    if (const DWORD error = transaction.error(); error != 0) {
        return error;
    }
    if (const DWORD error = addPrinter(printer); error != 0) {
        return error;
    }
    Use update(statement(Sql::SetQueueExtras));
    if (!update) {
        return lastFailure();
    }
    // The row was inserted a moment ago in this transaction and folded is unique, so the name
    // matches exactly that row. Empty bytes become NULL, which leaves the queue with the default
    // device mode or descriptor.
    update.bindFolded(1, printer.name).bindBytesOrNull(2, printer.devMode);
    update.bindNumber(3, printer.status).bindBytesOrNull(4, printer.security);
    if (const int code = update.step(); code != SQLITE_DONE) {
        return fail(code);
    }
    return transaction.commit();
}

// Finds a queue by name and gives the row id that queue(), updateQueue() and the job methods take.
// The descriptor comes from the same select, so access can be judged without reading the queue's
// other columns. Empty security means that the queue has none of its own. For an unknown name both
// outputs keep their old values.
DWORD SpoolerStore::queueAccess(const std::u16string& name, std::int64_t& id,
                                std::vector<BYTE>& security) {
    Use select(statement(Sql::QueueAccessByName));
    if (!select) {
        return lastFailure();
    }
    select.bindFolded(1, name);
    const int code = select.step();
    if (code == SQLITE_ROW) {
        id = select.integer(0);
        security = select.bytes(1);
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_INVALID_PRINTER_NAME : fail(code);
}

// A queue deleted after its id was fetched answers ERROR_INVALID_PRINTER_NAME, just as
// queueAccess() does for an unknown name. AUTOINCREMENT does not reuse ids, so an old id cannot
// lead to a queue created later.
DWORD SpoolerStore::queue(std::int64_t id, PrinterRecord& printer) {
    Use select(statement(Sql::QueueById));
    if (!select) {
        return lastFailure();
    }
    select.bindNumber(1, id);
    const int code = select.step();
    if (code != SQLITE_ROW) {
        return code == SQLITE_DONE ? ERROR_INVALID_PRINTER_NAME : fail(code);
    }
    readPrinterColumns(select, printer);
    printer.security = select.bytes(17);
    return 0;
}

// Writes every editable column at once, so the record must be complete, for example one read with
// queue() and then changed: a field left empty overwrites what was stored. The status is the
// exception and is not written. A rename changes name and folded only, and jobs and printer data
// stay attached because they refer to the id.
DWORD SpoolerStore::updateQueue(std::int64_t id, const PrinterRecord& printer) {
    if (printer.name.empty() || printer.name.find_first_of(u",\\") != std::u16string::npos) {
        return ERROR_INVALID_PRINTER_NAME;
    }
    Use update(statement(Sql::UpdateQueue));
    if (!update) {
        return lastFailure();
    }
    update.bindNumber(1, id).bindText(2, printer.name).bindFolded(3, printer.name);
    update.bindText(4, printer.shareName).bindText(5, printer.portName);
    update.bindText(6, printer.driverName).bindText(7, printer.comment);
    update.bindText(8, printer.location).bindText(9, printer.sepFile);
    update.bindText(10, printer.printProcessor).bindText(11, printer.datatype);
    update.bindText(12, printer.parameters).bindNumber(13, printer.attributes);
    update.bindNumber(14, printer.priority).bindNumber(15, printer.defaultPriority);
    update.bindNumber(16, printer.startTime).bindNumber(17, printer.untilTime);
    update.bindBytesOrNull(18, printer.devMode).bindBytesOrNull(19, printer.security);
    const int code = update.step();
    if (code != SQLITE_DONE) {
        return fail(code); // a name taken answers ERROR_PRINTER_ALREADY_EXISTS
    }
    // A matched row counts as changed even if its values are the same, so 0 means that the id is
    // no longer there.
    return sqlite3_changes(connection()) == 0 ? ERROR_INVALID_PRINTER_NAME : 0;
}

// Replaces the device mode alone and leaves the other columns as another caller may just have
// written them. Empty bytes store NULL, which returns the queue to the default mode. The bytes are
// not checked here.
DWORD SpoolerStore::setQueueDevMode(std::int64_t id, const std::vector<BYTE>& devMode) {
    Use update(statement(Sql::SetQueueDevMode));
    if (!update) {
        return lastFailure();
    }
    update.bindNumber(1, id).bindBytesOrNull(2, devMode);
    const int code = update.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    return sqlite3_changes(connection()) == 0 ? ERROR_INVALID_PRINTER_NAME : 0;
}

// Reads one value into the caller's buffer. Type and size are set before the capacity is compared,
// so a caller can ask for the size first: with 10 bytes stored and a capacity of 4 the answer is
// ERROR_MORE_DATA, size is 10 and the buffer is untouched. When the value does not exist, type and
// size keep their old contents.
DWORD SpoolerStore::printerData(std::int64_t queue, std::u16string_view key,
                                std::u16string_view name, DWORD& type, BYTE* buffer, DWORD capacity,
                                DWORD& size) {
    // The folded names outlive the use, so SQLite need not copy them.
    const std::string foldedKey = registry::foldedName(key);
    const std::string foldedName = registry::foldedName(name);
    // Must stay below the two strings: locals are destroyed in reverse order, so the use of the
    // statement ends before the text bound to it is freed.
    Use select(statement(Sql::PrinterDataValue));
    if (!select) {
        return lastFailure();
    }
    select.bindNumber(1, queue);
    select.bind(2, foldedKey);
    select.bind(3, foldedName);
    const int code = select.step();
    if (code != SQLITE_ROW) {
        return code == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : fail(code);
    }
    const auto [data, stored] = select.blob(1);
    type = select.dword(0);
    size = stored;
    if (stored > capacity) {
        return ERROR_MORE_DATA;
    }
    // SQLite returns a null pointer for a zero-length blob, and memcpy may not be given one even
    // for 0 bytes. An empty value also needs no buffer from the caller.
    if (stored != 0) {
        std::memcpy(buffer, data, stored);
    }
    return 0;
}

// Creates the value or replaces the type and data of the one with the same queue, key and name.
// The folded names are temporaries that are gone after their line, so they go through bindCopy(),
// where printerData() keeps named strings and uses bind().
DWORD SpoolerStore::setPrinterData(std::int64_t queue, std::u16string_view key,
                                   std::u16string_view name, DWORD type, const BYTE* data,
                                   DWORD size) {
    Use upsert(statement(Sql::SetPrinterDataValue));
    if (!upsert) {
        return lastFailure();
    }
    upsert.bindNumber(1, queue);
    upsert.bindCopy(2, registry::foldedName(key));
    upsert.bindCopy(3, registry::foldedName(name));
    upsert.bindNumber(4, type).bindBlob(5, data, size);
    const int code = upsert.step();
    // The only constraint a value can break is its queue, gone meanwhile.
    return code == SQLITE_DONE         ? 0
           : code == SQLITE_CONSTRAINT ? ERROR_INVALID_PRINTER_NAME
                                       : fail(code);
}

// No row deleted answers ERROR_FILE_NOT_FOUND, the code printerData() gives for a missing value.
// An id whose queue is gone gets the same answer, since the delete looks at printerdata only.
DWORD SpoolerStore::deletePrinterData(std::int64_t queue, std::u16string_view key,
                                      std::u16string_view name) {
    Use remove(statement(Sql::DeletePrinterDataValue));
    if (!remove) {
        return lastFailure();
    }
    remove.bindNumber(1, queue);
    remove.bindCopy(2, registry::foldedName(key));
    remove.bindCopy(3, registry::foldedName(name));
    const int code = remove.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    return sqlite3_changes(connection()) == 0 ? ERROR_FILE_NOT_FOUND : 0;
}

} // namespace win::spooler

// Print jobs.

namespace win::spooler {

namespace {

// The row of the meta table that holds the counter. The view points at a literal, which lives as
// long as the program, so it can be bound without a copy.
constexpr std::string_view kNextJobId = "next-job-id";

// Reads the columns that both job selects share, but column 13 differs between them. JobById
// counts the queue's jobs up to this one, which is its position; JobsOfPrinter gives the raw
// place. With places 3, 7 and 9, the middle job gets 2 from the first and 7 from the second, so
// jobs() and placeJob() deal with that column themselves.
void readJob(const Use& row, JobRecord& job) {
    job.id = row.dword(0);
    job.printerName = row.wideText(1);
    job.machineName = row.wideText(2);
    job.userName = row.wideText(3);
    job.ownerSid = row.wideText(4);
    job.document = row.wideText(5);
    job.datatype = row.wideText(6);
    job.parameters = row.wideText(7);
    job.submitted = row.integer(8);
    job.status = row.dword(9);
    job.priority = row.dword(10);
    job.size = row.dword(11);
    job.ended = row.integer(12) != 0;
    job.position = row.dword(13);
}

} // namespace

// Builds the path only; nothing is created on disk here.
std::string SpoolerStore::spoolFolder() const {
    return folder() + "/spool";
}

// Stores the id that addJob() tries first next time. 0 is turned into 1 because the counter wraps:
// after job 0xFFFFFFFF, id + 1 is 0, which is not a valid job id.
DWORD SpoolerStore::setNextJobId(DWORD id) {
    Use write(statement(Sql::SetMetaNumber));
    if (!write) {
        return lastFailure();
    }
    write.bindNumber(2, id == 0 ? 1 : id).bind(1, kNextJobId);
    const int code = write.step();
    return code == SQLITE_DONE ? 0 : fail(code);
}

// Picks a free id, inserts the job behind all others and moves the counter on. One transaction
// covers the three, so the counter and the job are stored together. The caller fills in the record
// except for the id, which is returned in it. position is ignored: the new place is one more than
// the highest place of any job in the table, whichever queue that belongs to.
DWORD SpoolerStore::addJob(std::int64_t queue, JobRecord& job) {
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    // Used when the counter has not been stored yet, so the first job gets id 1.
    DWORD id = 1;
    {
        Use read(statement(Sql::MetaNumber));
        if (!read) {
            return lastFailure();
        }
        read.bind(1, kNextJobId);
        const int code = read.step();
        if (code == SQLITE_ROW) {
            id = read.dword(0);
        } else if (code != SQLITE_DONE) {
            return fail(code);
        }
    }
    // Ids are 32-bit and never 0; one in use (a job that stayed queued while
    // the counter went round) is skipped.
    for (;; ++id) {
        // continue still runs ++id, so 0 moves on to 1. If the counter stands at 0xFFFFFFFF and
        // that id is taken, the increment wraps to 0, this line skips it, and 1 is tried next.
        if (id == 0) {
            continue;
        }
        // The id is the primary key of the whole table, so it must be free in all queues and not
        // just in this one.
        Use inUse(statement(Sql::JobIdInUse));
        if (!inUse) {
            return lastFailure();
        }
        inUse.bindNumber(1, id);
        const int code = inUse.step();
        if (code == SQLITE_DONE) {
            break;
        }
        if (code != SQLITE_ROW) {
            return fail(code);
        }
    }
    {
        Use insert(statement(Sql::InsertJob));
        if (!insert) {
            return lastFailure();
        }
        insert.bindNumber(1, id).bindText(2, job.machineName).bindText(3, job.userName);
        insert.bindText(4, job.ownerSid).bindText(5, job.document).bindText(6, job.datatype);
        insert.bindText(7, job.parameters).bindNumber(8, job.submitted).bindNumber(9, job.status);
        insert.bindNumber(10, job.priority).bindNumber(11, job.size).bindNumber(12, job.ended);
        insert.bindNumber(13, queue);
        const int code = insert.step();
        if (code != SQLITE_DONE) {
            return fail(code);
        }
        // The insert selects its row from printers by id, so a queue deleted meanwhile yields no
        // row and no SQLite error. Without this test the caller would get an id for a job that
        // does not exist.
        if (sqlite3_changes(connection()) == 0) {
            return ERROR_INVALID_PRINTER_NAME;
        }
    }
    // The counter moves past the id really used, so ids skipped above are not tested again by the
    // next call.
    if (const DWORD error = setNextJobId(id + 1); error != 0) {
        return error;
    }
    job.id = id;
    return transaction.commit();
}

// The job must belong to the given queue: one from another queue answers ERROR_INVALID_PARAMETER,
// like one that does not exist. SpoolDocument::end() depends on that code to recognise a job
// cancelled while it spooled. The record's position is filled in, counted from 1.
DWORD SpoolerStore::job(std::int64_t queue, DWORD id, JobRecord& job) {
    Use select(statement(Sql::JobById));
    if (!select) {
        return lastFailure();
    }
    select.bindNumber(2, id).bindNumber(1, queue);
    const int code = select.step();
    if (code == SQLITE_ROW) {
        readJob(select, job);
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_INVALID_PARAMETER : fail(code);
}

// Lists the queue's jobs in printing order, that is by place and not by id or time of submission.
DWORD SpoolerStore::jobs(std::int64_t queue, std::vector<JobRecord>& jobs) {
    jobs.clear();
    Use select(statement(Sql::JobsOfPrinter));
    if (!select) {
        return lastFailure();
    }
    select.bindNumber(1, queue);
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        JobRecord& job = jobs.emplace_back();
        readJob(select, job);
        // readJob() has put the raw place here, and places have gaps and are shared out over all
        // queues. The row's number in the list is the position callers work with, so places 3, 7
        // and 9 become 1, 2 and 3.
        job.position = static_cast<DWORD>(jobs.size());
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

// Writes the job's parameters, status, size and ended flag; its document name, owner and other
// fields are ignored. A position other than 0 also moves the job there. job() and jobs() fill
// position in, so a caller who reads a record, changes it and wants no move must set it to 0, or
// the job goes back to where it was when read.
DWORD SpoolerStore::updateJob(std::int64_t queue, const JobRecord& job) {
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    {
        Use update(statement(Sql::UpdateJob));
        if (!update) {
            return lastFailure();
        }
        update.bindText(1, job.parameters).bindNumber(2, job.status).bindNumber(3, job.size);
        update.bindNumber(4, job.ended).bindNumber(5, job.id).bindNumber(6, queue);
        const int code = update.step();
        if (code != SQLITE_DONE) {
            return fail(code);
        }
        // This has to be settled before placeJob() runs, since that method puts the id into the
        // new order without checking that the queue has it.
        if (sqlite3_changes(connection()) == 0) {
            return ERROR_INVALID_PARAMETER;
        }
    }
    if (job.position != 0) {
        if (const DWORD error = placeJob(queue, job.id, job.position); error != 0) {
            return error;
        }
    }
    return transaction.commit();
}

// Moves a job to a position counted from 1. It rewrites the queue row by row and opens no
// transaction, so it has to run inside the caller's, as it does in updateJob(). That caller also
// rules out position 0, for which position - 1 would wrap round to a huge number.
DWORD SpoolerStore::placeJob(std::int64_t queue, DWORD id, DWORD position) {
    // The queue's places are handed out again in its new order, so the
    // printer's jobs keep the set of places they had and a new job still goes
    // after all of them.
    std::vector<JobRecord> queued;
    // Jobs 5, 6 and 7 at places 2, 4 and 9, with job 7 moved to position 1, give the order 7, 5,
    // 6. Handing the same places out again puts 7 at 2, 5 at 4 and 6 at 9, and jobs of other
    // queues are not touched.
    std::vector<std::int64_t> places;
    {
        Use select(statement(Sql::JobsOfPrinter));
        if (!select) {
            return lastFailure();
        }
        select.bindNumber(1, queue);
        int code = SQLITE_ROW;
        while ((code = select.step()) == SQLITE_ROW) {
            readJob(select, queued.emplace_back());
            places.push_back(select.integer(13));
        }
        if (code != SQLITE_DONE) {
            return fail(code);
        }
    }
    // The moved job is left out first, so the position is an index among the remaining jobs
    // whether the move goes up or down.
    std::vector<DWORD> order;
    for (const JobRecord& job : queued) {
        if (job.id != id) {
            order.push_back(job.id);
        }
    }
    // A position past the end means last: 99 in a queue of three jobs gives min(98, 2) = 2, behind
    // the two others.
    const std::size_t place = std::min<std::size_t>(position - 1, order.size());
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(place), id);
    // Were id not in the queue, order would be one longer than places; the second bound keeps the
    // index inside places.
    for (std::size_t index = 0; index < order.size() && index < places.size(); ++index) {
        Use update(statement(Sql::PlaceJob));
        if (!update) {
            return lastFailure();
        }
        update.bindNumber(1, places[index]).bindNumber(2, order[index]);
        if (const int code = update.step(); code != SQLITE_DONE) {
            return fail(code);
        }
    }
    return 0;
}

// Removes the job's row and leaves its spool file alone. A document still open for the job finds
// the row gone when it ends and does not report that as an error. The places of the remaining jobs
// keep a gap, which does no harm because positions are counted, not read from the places.
DWORD SpoolerStore::deleteJob(std::int64_t queue, DWORD id) {
    Use remove(statement(Sql::DeleteJob));
    if (!remove) {
        return lastFailure();
    }
    remove.bindNumber(1, id).bindNumber(2, queue);
    const int code = remove.step();
    if (code != SQLITE_DONE) {
        return fail(code);
    }
    return sqlite3_changes(connection()) == 0 ? ERROR_INVALID_PARAMETER : 0;
}

} // namespace win::spooler

namespace win::spooler {

// Adds a port whose name must not be empty; its form is not checked further. The ports seeded by
// the schema step take part in the comparison, so adding lpt1: answers ERROR_ALREADY_EXISTS.
DWORD SpoolerStore::addPort(const PortRecord& port) {
    if (port.name.empty()) {
        return ERROR_INVALID_PARAMETER;
    }
    Use insert(statement(Sql::InsertPort));
    if (!insert) {
        return lastFailure();
    }
    insert.bindText(1, port.name).bindFolded(2, port.name).bindText(3, port.monitorName);
    insert.bindText(4, port.description);
    const int code = insert.step();
    // The low byte holds SQLite's primary code in case the result is an extended one:
    // SQLITE_CONSTRAINT_UNIQUE is 2067, or 0x813, and 0x813 & 0xff is 0x13 = 19, which is
    // SQLITE_CONSTRAINT. Passing it to fail() instead would report a printer that already exists.
    if ((code & 0xff) == SQLITE_CONSTRAINT) {
        return ERROR_ALREADY_EXISTS;
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

// Id order lists the seeded local ports as the schema step wrote them, with ports added later
// behind them.
DWORD SpoolerStore::ports(std::vector<PortRecord>& ports) {
    ports.clear();
    Use select(statement(Sql::Ports));
    if (!select) {
        return lastFailure();
    }
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        ports.push_back({select.wideText(0), select.wideText(1), select.wideText(2)});
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

} // namespace win::spooler

// Other machines' print servers and this machine's connections to them.

namespace win::spooler {

namespace {

// Runs an insert whose parameters bind() has set; ERROR_ALREADY_EXISTS when
// a name is taken.
template <class Bind>
DWORD insertRow(SpoolerStore& store, SqliteStatement& statement, Bind&& bind) {
    // The use of the statement ends when the function returns, so a caller can run the same insert
    // again in a loop with new values. bind only sets parameters; the stepping and the choice of
    // error code are done here for all callers. The row id of the insert is read by the caller
    // from the connection afterwards.
    Use insert(statement);
    if (!insert) {
        return store.lastFailure();
    }
    bind(insert);
    const int code = insert.step();
    if ((code & 0xff) == SQLITE_CONSTRAINT) {
        return ERROR_ALREADY_EXISTS;
    }
    return code == SQLITE_DONE ? 0 : store.fail(code);
}

} // namespace

// Stores a server with its ports, their settings and its shared queues as one unit. The ports and
// shares are checked as the loops reach them, after rows have been written, so the transaction is
// what keeps a bad entry near the end from leaving part of a server behind the commit.
DWORD SpoolerStore::addPrintServer(const PrintServerRecord& server) {
    // The name is kept bare, without the two backslashes that lead a \\server path, so any
    // backslash in it is refused.
    if (server.name.empty() || server.name.find(u'\\') != std::u16string::npos) {
        return ERROR_INVALID_PARAMETER;
    }
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    if (const DWORD error = insertRow(
            *this, statement(Sql::InsertPrintServer),
            [&](Use& insert) { insert.bindText(1, server.name).bindFolded(2, server.name); });
        error != 0) {
        return error;
    }
    // Has to be read before the loops: each insert below replaces the connection's last row id,
    // and the shares still need the server's.
    const std::int64_t serverId = sqlite3_last_insert_rowid(connection());
    for (const ServerPortRecord& port : server.ports) {
        if (port.name.empty()) {
            return ERROR_INVALID_PARAMETER;
        }
        if (const DWORD error = insertRow(*this, statement(Sql::InsertServerPort),
                                          [&](Use& insert) {
                                              insert.bindNumber(1, serverId)
                                                  .bindText(2, port.name)
                                                  .bindFolded(3, port.name)
                                                  .bindText(4, port.monitorName)
                                                  .bindText(5, port.description);
                                          });
            error != 0) {
            return error;
        }
        // Taken before the settings are inserted, for the same reason: the second setting would
        // otherwise be attached to the first one's row id.
        const std::int64_t portId = sqlite3_last_insert_rowid(connection());
        for (const auto& [name, value] : port.configuration) {
            if (const DWORD error = insertRow(
                    *this, statement(Sql::InsertServerPortValue),
                    [&](Use& insert) {
                        insert.bindNumber(1, portId).bindText(2, name).bindFolded(3, name).bindText(
                            4, value);
                    });
                error != 0) {
                return error;
            }
        }
    }
    for (const SharedQueueRecord& queue : server.queues) {
        // The share name becomes a part of \\server\share, so it may not hold a backslash. The
        // queue's own name is only required not to be empty. The folded column is made from the
        // share name, not from the queue's name.
        if (queue.name.empty() || queue.shareName.empty() ||
            queue.shareName.find(u'\\') != std::u16string::npos) {
            return ERROR_INVALID_PARAMETER;
        }
        if (const DWORD error = insertRow(*this, statement(Sql::InsertServerShare),
                                          [&](Use& insert) {
                                              insert.bindNumber(1, serverId)
                                                  .bindText(2, queue.name)
                                                  .bindText(3, queue.shareName)
                                                  .bindFolded(4, queue.shareName)
                                                  .bindText(5, queue.portName)
                                                  .bindText(6, queue.driverName);
                                          });
            error != 0) {
            return error;
        }
    }
    return transaction.commit();
}

// The common first step of serverShares() and serverPort(). storedName may be null; otherwise it
// receives the spelling the server was added with, whatever spelling the caller used. An unknown
// server answers ERROR_INVALID_NAME and leaves both outputs alone.
DWORD SpoolerStore::printServerId(const std::u16string& server, std::int64_t& id,
                                  std::u16string* storedName) {
    Use select(statement(Sql::PrintServerId));
    if (!select) {
        return lastFailure();
    }
    select.bindFolded(1, server);
    const int code = select.step();
    if (code == SQLITE_ROW) {
        id = select.integer(0);
        if (storedName != nullptr) {
            *storedName = select.wideText(1);
        }
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_INVALID_NAME : fail(code);
}

// A known server without shares gives 0 and an empty list, while an unknown one gives the error of
// printServerId(), so the two cases can be told apart. Shares come in the order they were added.
DWORD SpoolerStore::serverShares(const std::u16string& server,
                                 std::vector<SharedQueueRecord>& shares,
                                 std::u16string* storedName) {
    shares.clear();
    std::int64_t serverId = 0;
    if (const DWORD error = printServerId(server, serverId, storedName); error != 0) {
        return error;
    }
    Use select(statement(Sql::ServerShares));
    if (!select) {
        return lastFailure();
    }
    select.bindNumber(1, serverId);
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        shares.push_back(
            {select.wideText(0), select.wideText(1), select.wideText(2), select.wideText(3)});
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

// Three lookups, each passing its id to the next: the server, the port among that server's ports,
// then the port's settings. An unknown server answers ERROR_INVALID_NAME and an unknown port
// ERROR_INVALID_PRINTER_NAME.
DWORD SpoolerStore::serverPort(const std::u16string& server, const std::u16string& portName,
                               ServerPortRecord& port) {
    std::int64_t serverId = 0;
    if (const DWORD error = printServerId(server, serverId); error != 0) {
        return error;
    }
    std::int64_t portId = 0;
    {
        Use select(statement(Sql::ServerPortByName));
        if (!select) {
            return lastFailure();
        }
        select.bindNumber(1, serverId).bindFolded(2, portName);
        const int code = select.step();
        if (code != SQLITE_ROW) {
            return code == SQLITE_DONE ? ERROR_INVALID_PRINTER_NAME : fail(code);
        }
        portId = select.integer(0);
        // Replacing the whole record also empties configuration, so settings left in it from an
        // earlier call do not mix with the ones appended below.
        port = {select.wideText(1), select.wideText(2), select.wideText(3), {}};
    }
    Use values(statement(Sql::ServerPortValues));
    if (!values) {
        return lastFailure();
    }
    values.bindNumber(1, portId);
    int code = SQLITE_ROW;
    while ((code = values.step()) == SQLITE_ROW) {
        port.configuration.emplace_back(values.wideText(0), values.wideText(1));
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

// Stores the name as it was passed, with no check of its form and no test that the server or share
// is known. A name already taken answers ERROR_ALREADY_EXISTS from insertRow().
DWORD SpoolerStore::addPrinterConnection(const std::u16string& name) {
    return insertRow(*this, statement(Sql::InsertConnection),
                     [&](Use& insert) { insert.bindText(1, name).bindFolded(2, name); });
}

// Finds a connection by its folded name and gives its row id; printerConnectionName() leads from
// the id back to the stored spelling. These ids belong to the connections table, so they must not
// be passed to methods that take a queue's id.
DWORD SpoolerStore::printerConnection(const std::u16string& name, std::int64_t& id) {
    Use select(statement(Sql::ConnectionByName));
    if (!select) {
        return lastFailure();
    }
    select.bindFolded(1, name);
    const int code = select.step();
    if (code == SQLITE_ROW) {
        id = select.integer(0);
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_INVALID_PRINTER_NAME : fail(code);
}

// The reverse of printerConnection(). An id without a row answers ERROR_INVALID_PRINTER_NAME, and
// name is then left unchanged.
DWORD SpoolerStore::printerConnectionName(std::int64_t id, std::u16string& name) {
    Use select(statement(Sql::ConnectionById));
    if (!select) {
        return lastFailure();
    }
    select.bindNumber(1, id);
    const int code = select.step();
    if (code == SQLITE_ROW) {
        name = select.wideText(0);
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_INVALID_PRINTER_NAME : fail(code);
}

// Lists the connections by rising id, in the spelling they were added with.
DWORD SpoolerStore::printerConnections(std::vector<std::u16string>& names) {
    names.clear();
    Use select(statement(Sql::Connections));
    if (!select) {
        return lastFailure();
    }
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        names.push_back(select.wideText(0));
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

} // namespace win::spooler

namespace win::spooler {

// Tells three cases apart: a value, an answer of 0 with no value when the device does not know the
// schema, and ERROR_INVALID_PRINTER_NAME when the queue is gone. The value is reset first, so an
// earlier answer does not survive in the caller's variable when the call fails.
DWORD SpoolerStore::bidiValue(std::int64_t queue, const std::u16string& schema,
                              std::optional<BidiValueRecord>& value) {
    value.reset();
    Use select(statement(Sql::BidiValue));
    if (!select) {
        return lastFailure();
    }
    select.bindNumber(1, queue).bindText(2, schema);
    const int code = select.step();
    if (code != SQLITE_ROW) {
        return code == SQLITE_DONE ? ERROR_INVALID_PRINTER_NAME : fail(code);
    }
    // type is NOT NULL in bidivalues, so a NULL here can only come from the outer join having
    // found no row. The data could not serve as this test, since an empty answer is a valid one.
    if (!select.isNull(0)) {
        value = BidiValueRecord{select.dword(0), select.bytes(1)};
    }
    return 0;
}

// Sets what the queue's device answers for one schema path, replacing an earlier answer. The path
// is bound with bindText() and not folded, so bidiValue() finds it only under exactly the same
// spelling.
DWORD SpoolerStore::setBidiValue(std::int64_t queue, const std::u16string& schema,
                                 const BidiValueRecord& value) {
    Use upsert(statement(Sql::SetBidiValue));
    if (!upsert) {
        return lastFailure();
    }
    upsert.bindNumber(1, queue).bindText(2, schema).bindNumber(3, value.type);
    // A zero-length blob is kept as such: NOT NULL holds for an empty answer.
    static constexpr BYTE kNoBytes = 0;
    const std::vector<BYTE>& bytes = value.data;
    // sqlite3_bind_blob() binds NULL when it is given a null pointer, and data() of an empty
    // vector may be one. The address of a real byte with length 0 gives an empty blob instead.
    upsert.bindBlob(4, bytes.empty() ? &kNoBytes : bytes.data(), bytes.size());
    const int code = upsert.step();
    return code == SQLITE_DONE ? 0 : fail(code);
}

} // namespace win::spooler

// Printer drivers.

namespace win::spooler {

namespace {

// A driver's list fields are each kept in one text column with this character between the items.
// An item that contained it would come back as two.
constexpr char16_t kListSeparator = u'\n';

// Puts the separator between items and none at the end, so a.dll and b.dll are stored as a.dll, a
// newline and b.dll. splitList() expects this form.
std::u16string joinedList(const std::vector<std::u16string>& items) {
    std::u16string joined;
    for (const std::u16string& item : items) {
        if (!joined.empty()) {
            joined += kListSeparator;
        }
        joined += item;
    }
    return joined;
}

// Undoes joinedList(). For the four characters a, newline, b, c the first turn finds the newline
// at 1, takes a and starts again at 2; the second finds none, so min() gives 4, bc is taken and
// start becomes 5, which ends the loop. An empty text gives an empty list, not a list with one
// empty item.
std::vector<std::u16string> splitList(const std::u16string& joined) {
    std::vector<std::u16string> items;
    std::size_t start = 0;
    while (start < joined.size()) {
        const std::size_t end = std::min(joined.find(kListSeparator, start), joined.size());
        items.push_back(joined.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// The two selects on installed drivers name their columns in this order, which is not the
// numbering of the insert: that one also has the package and the folded names.
void readDriverColumns(const Use& row, DriverRecord& driver) {
    driver.name = row.wideText(0);
    driver.environment = row.wideText(1);
    driver.version = row.dword(2);
    driver.driverPath = row.wideText(3);
    driver.dataFile = row.wideText(4);
    driver.configFile = row.wideText(5);
    driver.helpFile = row.wideText(6);
    driver.dependentFiles = splitList(row.wideText(7));
    driver.monitorName = row.wideText(8);
    driver.defaultDataType = row.wideText(9);
    driver.previousNames = splitList(row.wideText(10));
    driver.manufacturer = row.wideText(11);
    driver.oemUrl = row.wideText(12);
    driver.hardwareId = row.wideText(13);
    driver.provider = row.wideText(14);
    // SQLite integers are signed 64-bit numbers. The casts here and in addDriverPackage() keep the
    // bits, so a driver version with its top bit set is stored as a negative number and comes back
    // unchanged.
    driver.driverDate = static_cast<std::uint64_t>(row.integer(15));
    driver.driverVersion = static_cast<std::uint64_t>(row.integer(16));
    driver.devModeSize = static_cast<WORD>(row.integer(17));
    driver.devModePrivate = row.bytes(18);
}

} // namespace

// Records a package and the drivers in it, all or none. The drivers are only staged by this: the
// insert does not mention the installed column, and installDriver() is what sets it. The package
// row is written first because each driver row needs its id.
DWORD SpoolerStore::addDriverPackage(const std::u16string& infPath, const std::u16string& folder,
                                     const std::vector<DriverRecord>& drivers) {
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    {
        Use insert(statement(Sql::InsertDriverPackage));
        if (!insert) {
            return lastFailure();
        }
        // The folded column holds the folder and not the INF's path. stagedDriver() compares with
        // the folder as well, so the two must stay in step.
        insert.bindText(1, infPath).bindFolded(2, folder).bindText(3, folder);
        const int code = insert.step();
        if ((code & 0xff) == SQLITE_CONSTRAINT) {
            return ERROR_ALREADY_EXISTS;
        }
        if (code != SQLITE_DONE) {
            return fail(code);
        }
    }
    // Read before the loop, because each driver insert replaces the connection's last row id.
    const std::int64_t package = sqlite3_last_insert_rowid(connection());
    for (const DriverRecord& driver : drivers) {
        Use insert(statement(Sql::InsertDriver));
        if (!insert) {
            return lastFailure();
        }
        insert.bindNumber(1, package).bindText(2, driver.name).bindFolded(3, driver.name);
        insert.bindText(4, driver.environment).bindFolded(5, driver.environment);
        insert.bindNumber(6, driver.version).bindText(7, driver.driverPath);
        insert.bindText(8, driver.dataFile).bindText(9, driver.configFile);
        insert.bindText(10, driver.helpFile).bindText(11, joinedList(driver.dependentFiles));
        insert.bindText(12, driver.monitorName).bindText(13, driver.defaultDataType);
        insert.bindText(14, joinedList(driver.previousNames)).bindText(15, driver.manufacturer);
        insert.bindText(16, driver.oemUrl).bindText(17, driver.hardwareId);
        insert.bindText(18, driver.provider);
        insert.bindNumber(19, static_cast<std::int64_t>(driver.driverDate));
        insert.bindNumber(20, static_cast<std::int64_t>(driver.driverVersion));
        insert.bindNumber(21, driver.devModeSize).bindBytesOrNull(22, driver.devModePrivate);
        if (const int code = insert.step(); code != SQLITE_DONE) {
            return fail(code);
        }
    }
    return transaction.commit();
}

// Finds a driver by name and environment and gives the id that installDriver() takes. If several
// packages hold such a driver, the one with the highest package id is chosen. Whether the driver
// is already installed plays no part here.
DWORD SpoolerStore::stagedDriver(const std::u16string& name, const std::u16string& environment,
                                 const std::u16string& infPath, std::int64_t& id) {
    Use select(statement(Sql::StagedDriver));
    if (!select) {
        return lastFailure();
    }
    select.bindFolded(1, name).bindFolded(2, environment);
    // The package is named by its INF, whose folder is the package's folder.
    const std::size_t cut = infPath.rfind(u'\\');
    // C:\drv\a.inf is cut at its last backslash to C:\drv. The result has no trailing backslash,
    // so a folder given to addDriverPackage() with one would not match.
    select.bindFolded(3, cut == std::u16string::npos ? u"" : infPath.substr(0, cut));
    const int code = select.step();
    if (code == SQLITE_ROW) {
        id = select.integer(0);
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_UNKNOWN_PRINTER_DRIVER : fail(code);
}

// Makes a staged driver the installed one for its name and environment. The first update sets
// installed to 0 on any other driver with the same two names, the second gives this one a number
// above all others, and one transaction keeps the moment between them from being seen.
DWORD SpoolerStore::installDriver(std::int64_t id) {
    StoreTransaction transaction(*this);
    if (transaction.error() != 0) {
        return transaction.error();
    }
    // With drivers numbered 1, 2 and 3, installing a newer build of the second sets the old one to
    // 0 and gives the new one 3 + 1 = 4. Installing a driver again also gives it a new number,
    // because the first update leaves the row with this id alone.
    for (const Sql which : {Sql::UninstallDrivers, Sql::InstallDriver}) {
        Use update(statement(which));
        if (!update) {
            return lastFailure();
        }
        update.bindNumber(1, id);
        if (const int code = update.step(); code != SQLITE_DONE) {
            return fail(code);
        }
    }
    // sqlite3_changes() reports on the last statement run, here InstallDriver, so 0 means that no
    // driver has this id. The order of the two statements in the loop matters for this test too:
    // after UninstallDrivers, 0 would be a normal result.
    if (sqlite3_changes(connection()) == 0) {
        return ERROR_UNKNOWN_PRINTER_DRIVER;
    }
    return transaction.commit();
}

// installDriver() leaves one driver installed for a name and environment, so the first row is the
// answer and no second step is made. A driver that is only staged answers
// ERROR_UNKNOWN_PRINTER_DRIVER.
DWORD SpoolerStore::installedDriver(const std::u16string& name, const std::u16string& environment,
                                    DriverRecord& driver) {
    Use select(statement(Sql::InstalledDriver));
    if (!select) {
        return lastFailure();
    }
    select.bindFolded(1, name).bindFolded(2, environment);
    const int code = select.step();
    if (code == SQLITE_ROW) {
        readDriverColumns(select, driver);
        return 0;
    }
    return code == SQLITE_DONE ? ERROR_UNKNOWN_PRINTER_DRIVER : fail(code);
}

// Sorting by the installed number lists the drivers in the order of their last installation, so
// one that was installed again moves to the end. Finding none is not an error: the list is then
// empty and the answer 0.
DWORD SpoolerStore::installedDrivers(const std::u16string& environment,
                                     std::vector<DriverRecord>& drivers) {
    drivers.clear();
    Use select(statement(Sql::InstalledDrivers));
    if (!select) {
        return lastFailure();
    }
    select.bindFolded(1, environment);
    int code = SQLITE_ROW;
    while ((code = select.step()) == SQLITE_ROW) {
        readDriverColumns(select, drivers.emplace_back());
    }
    return code == SQLITE_DONE ? 0 : fail(code);
}

} // namespace win::spooler
