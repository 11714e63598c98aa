// The emulated machine's print spooler store: spooler.db in the machine
// folder, SQLite in WAL mode with a busy timeout, so several processes share it
// and a killed process loses nothing that was acknowledged.
//
// Tables (schema version in meta; one table per kind of spooler object, so
// queues, jobs, forms and drivers join as tables of their own):
//   printers(id, name, folded, share, port, driver, comment, location,
//            sepfile, processor, datatype, parameters, attributes, priority,
//            defaultpriority, starttime, untiltime)  one row per local
//            printer, in the order they were added; names compared folded.
//            + devmode, status, security (a later step)
//   printerdata(printer, key, name, type, data)  a queue's printer data, key
//            and name folded; a zero-length value is kept.
//   defaultprinters(usersid, printer)  each user's default printer; it goes
//            with its printer.
//   meta(name, value)  "schema-version", "next-job-id".
//   jobs(id, printer, ...)  print jobs, one row each (JobRecord.h), ordered in
//            their queue by place; a job goes with its printer.
//   forms(id, name, folded, flags, width, height, arealeft, areatop,
//         arearight, areabottom, keyword)  the forms database: the built-in
//         forms first (seeded by the schema step that made the table), then
//         drivers' and users' forms in the order they came; names compared
//         folded; the keyword a blob of 8-bit text.
//   ports(id, name, folded, monitor, description)  the ports, seeded with the
//            local ones.
//   printservers, serverports, serverportvalues, servershares, connections
//            other machines' print servers and the connections to their
//            queues (PrintServersSchema.h).
//   bidivalues(printer, schema, type, data)  what a queue's device answers
//            on its bidirectional channel for a schema path; it goes with its
//            printer.
//   driverpackages(id, inf, folded, folder), drivers(id, package, installed,
//            name, ...)  the driver packages staged in the driver store and
//            the drivers they hold (DriversSchema.h).
//
// The store is a MachineStore (connection set-up, schema version, bounded
// log, statements) kept in a MachineStoreSlot (one connection per process and
// machine folder); every use runs under the slot's process lock, and every
// change is one transaction. Operations answer a Windows error code. A later
// schema joins as one more step of kSchemaSteps.
#pragma once

#include "platform/WinTypes.h"
#include "platform/machine/MachineStore.h"
#include "platform/machine/MachineStoreSlot.h"
#include "platform/spooler/DriverRecord.h"
#include "platform/spooler/FormRecord.h"
#include "platform/spooler/JobRecord.h"
#include "platform/spooler/PrintServerRecord.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace win::spooler {

// A local printer as the store keeps it (the PRINTER_INFO_2 fields it has).
struct PrinterRecord {
    std::u16string name;
    std::u16string shareName;
    std::u16string portName;
    std::u16string driverName;
    std::u16string comment;
    std::u16string location;
    std::u16string sepFile;
    std::u16string printProcessor = u"winprint";
    std::u16string datatype = u"RAW";
    std::u16string parameters;
    DWORD attributes = 0;
    DWORD priority = 1;
    DWORD defaultPriority = 0;
    DWORD startTime = 0;
    DWORD untilTime = 0;
    // Read and written by the queue operations below (printers() reads the
    // device mode and status, not the descriptor): the default DEVMODE with
    // its private bytes, the status, and the self-relative security
    // descriptor; empty bytes stand for "none kept", which the spooler
    // answers with its defaults.
    std::vector<BYTE> devMode;
    DWORD status = 0;
    std::vector<BYTE> security;
};

// A port: its name, its monitor's name and its description.
struct PortRecord {
    std::u16string name;
    std::u16string monitorName;
    std::u16string description;
};

// A device's answer to one bidi schema path: its BIDI_TYPE and its bytes.
struct BidiValueRecord {
    DWORD type = 0;
    std::vector<BYTE> data;
};

class SpoolerStore final : public MachineStore {
public:
    // Runs work(store) under the process lock on the store of the current
    // machine folder (opened and created when needed). work answers a Windows
    // error code and may throw std::bad_alloc.
    template <class Work>
    static DWORD with(Work&& work) {
        const std::unique_lock<std::mutex> held = slot_.lock();
        SpoolerStore* store = nullptr;
        if (const DWORD error = current(store); error != 0) {
            return error;
        }
        return work(*store);
    }

    // ERROR_PRINTER_ALREADY_EXISTS for a name taken (without regard to case),
    // ERROR_INVALID_PRINTER_NAME for an empty one or one with "," or "\".
    DWORD addPrinter(const PrinterRecord& printer);
    DWORD printers(std::vector<PrinterRecord>& printers);
    // ERROR_FILE_NOT_FOUND when the user has no default printer.
    DWORD defaultPrinter(const std::u16string& userSid, std::u16string& printerName);
    // ERROR_INVALID_PRINTER_NAME when there is no such printer.
    DWORD setDefaultPrinter(const std::u16string& userSid, const std::u16string& printerName);

    // A printer added with its device mode, status and descriptor, as
    // addPrinter answers.
    DWORD addQueue(const PrinterRecord& printer);
    // The id and stored descriptor of the printer of that name;
    // ERROR_INVALID_PRINTER_NAME when there is none.
    DWORD queueAccess(const std::u16string& name, std::int64_t& id, std::vector<BYTE>& security);
    // The printer of that id; ERROR_INVALID_PRINTER_NAME when it is gone.
    DWORD queue(std::int64_t id, PrinterRecord& printer);
    // Replaces every field but the status; ERROR_PRINTER_ALREADY_EXISTS when
    // a rename takes another printer's name.
    DWORD updateQueue(std::int64_t id, const PrinterRecord& printer);
    DWORD setQueueDevMode(std::int64_t id, const std::vector<BYTE>& devMode);

    // Printer data: values under a key of a queue, key and name compared
    // without regard to case. A read gives the stored type and size and
    // copies the bytes when they fit in capacity (ERROR_MORE_DATA when they
    // do not); ERROR_FILE_NOT_FOUND for a value that is not there.
    DWORD printerData(std::int64_t queue, std::u16string_view key, std::u16string_view name,
                      DWORD& type, BYTE* buffer, DWORD capacity, DWORD& size);
    DWORD setPrinterData(std::int64_t queue, std::u16string_view key, std::u16string_view name,
                         DWORD type, const BYTE* data, DWORD size);
    DWORD deletePrinterData(std::int64_t queue, std::u16string_view key, std::u16string_view name);

    // Print jobs. A job belongs to the printer of its folded name; ERROR_INVALID_PRINTER_NAME when
    // there is no such printer, ERROR_INVALID_PARAMETER for a job id the printer does not have.
    // Adds the job at the end of its printer's queue with the next free id
    // (from "next-job-id", skipping ids in use and 0), which job.id receives.
    DWORD addJob(std::int64_t queue, JobRecord& job);
    DWORD job(std::int64_t queue, DWORD id, JobRecord& job);
    // The printer's jobs in queue order (Position 1, 2, ...).
    DWORD jobs(std::int64_t queue, std::vector<JobRecord>& jobs);
    // Writes the changeable fields of job (parameters, status, size, ended,
    // and its place when position is not 0) back to its row.
    DWORD updateJob(std::int64_t queue, const JobRecord& job);
    DWORD deleteJob(std::int64_t queue, DWORD id);
    // The id the next job gets (when free).
    DWORD setNextJobId(DWORD id);
    // The folder of the spool files ("spool" in the machine folder).
    std::string spoolFolder() const;

    // The forms database: built-in forms first, then the others as they came.
    DWORD forms(std::vector<FormRecord>& forms);
    // ERROR_FILE_EXISTS for a name taken (without regard to case).
    DWORD addForm(const FormRecord& form);
    // Changes the size and imageable area of the form of that name:
    // ERROR_INVALID_FORM_NAME when there is none, ERROR_INVALID_PARAMETER
    // when it is a built-in form.
    DWORD setForm(const std::u16string& name, const FormRecord& form);
    // Adds, in one transaction, the forms whose names are not taken; the
    // forms already known stay as they are.
    DWORD addFormsNotKnown(const std::vector<FormRecord>& forms);
    // The built-in forms become these, in this order, in one transaction;
    // ERROR_FILE_EXISTS and no change when a name is taken by another form.
    DWORD replaceBuiltInForms(const std::vector<FormRecord>& forms);
    // Ports in the order they were added, after the seeded local ones.
    // ERROR_ALREADY_EXISTS for a name taken (without regard to case),
    // ERROR_INVALID_PARAMETER for an empty one.
    DWORD addPort(const PortRecord& port);
    DWORD ports(std::vector<PortRecord>& ports);

    // Other machines' print servers (PrintServersSchema.h), each added whole
    // in one transaction: ERROR_ALREADY_EXISTS for a server, port or share
    // name taken, ERROR_INVALID_PARAMETER for an empty name or one with "\".
    DWORD addPrintServer(const PrintServerRecord& server);
    // ERROR_INVALID_NAME when there is no server of that name (compared
    // without regard to case); storedName, when given, receives the name as
    // the server was added.
    DWORD printServerId(const std::u16string& server, std::int64_t& id,
                        std::u16string* storedName = nullptr);
    // The server's shared queues in the order they were added.
    DWORD serverShares(const std::u16string& server, std::vector<SharedQueueRecord>& shares,
                       std::u16string* storedName = nullptr);
    // The server's port of that name with its configuration;
    // ERROR_INVALID_PRINTER_NAME when the server has no such port.
    DWORD serverPort(const std::u16string& server, const std::u16string& portName,
                     ServerPortRecord& port);
    // Connections of this machine to other machines' queues, by their full
    // names: ERROR_ALREADY_EXISTS for a name taken, ERROR_INVALID_PRINTER_NAME
    // for a connection that is not there.
    DWORD addPrinterConnection(const std::u16string& name);
    DWORD printerConnection(const std::u16string& name, std::int64_t& id);
    DWORD printerConnectionName(std::int64_t id, std::u16string& name);
    DWORD printerConnections(std::vector<std::u16string>& names);

    // Bidi answers of a queue's device. A read leaves value empty for a
    // schema the device does not answer and fails with
    // ERROR_INVALID_PRINTER_NAME when the queue is gone; a write replaces
    // what the schema answered before.
    DWORD bidiValue(std::int64_t queue, const std::u16string& schema,
                    std::optional<BidiValueRecord>& value);
    DWORD setBidiValue(std::int64_t queue, const std::u16string& schema,
                       const BidiValueRecord& value);

    // Printer drivers (DriversSchema.h). Names and environments are compared
    // without regard to case.
    // Records a staged package and its drivers, not installed, in one
    // transaction; ERROR_ALREADY_EXISTS for a package folder known already.
    DWORD addDriverPackage(const std::u16string& infPath, const std::u16string& folder,
                           const std::vector<DriverRecord>& drivers);
    // The newest staged driver of that name and environment, of the package of
    // that INF path when it is not empty; ERROR_UNKNOWN_PRINTER_DRIVER when
    // there is none.
    DWORD stagedDriver(const std::u16string& name, const std::u16string& environment,
                       const std::u16string& infPath, std::int64_t& id);
    // Installs the staged driver of that id in place of the one of its name
    // and environment installed before, in one transaction.
    DWORD installDriver(std::int64_t id);
    // ERROR_UNKNOWN_PRINTER_DRIVER when none of that name and environment is
    // installed.
    DWORD installedDriver(const std::u16string& name, const std::u16string& environment,
                          DriverRecord& driver);
    // The installed drivers of that environment (empty: of all), in the order
    // they were installed.
    DWORD installedDrivers(const std::u16string& environment, std::vector<DriverRecord>& drivers);

    enum class Sql : std::uint8_t;

private:
    SpoolerStore(std::string folder, long pid);
    static DWORD current(SpoolerStore*& store) noexcept;
    static DWORD openFor(const std::string& folder, std::unique_ptr<MachineStore>& store) noexcept;
    SqliteStatement& statement(Sql which) noexcept;
    // Moves the job to place position (1-based) of its printer's queue.
    DWORD placeJob(std::int64_t queue, DWORD id, DWORD position);

    static MachineStoreSlot slot_;
};

} // namespace win::spooler
