/*
 * Takes print documents in as spool files with a job record each, and lets callers read, list and
 * change those jobs. StartDocPrinterW adds the record, creates the file and registers an open
 * document for the printer handle; WritePrinter appends to that document, and EndDocPrinter closes
 * it. The job functions work on the store's records of the handle's queue, inside
 * SpoolerStore::with. Failures are reported through the last error, with FALSE or job id 0 as the
 * result.
 */
#include "platform/spooler/PrintJobs.h"

#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemTime.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/spooler/JobInfoBlocks.h"
#include "platform/spooler/PrinterAccess.h"
#include "platform/spooler/PrinterHandleObject.h"
#include "platform/spooler/SpoolDocuments.h"
#include "platform/spooler/SpoolerStore.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace win {

namespace {

using spooler::JobInfoBlocks;
using spooler::JobRecord;
using spooler::PrinterHandleObject;
using spooler::PrinterRecord;
using spooler::SpoolDocuments;
using spooler::SpoolerStore;

BOOL failWith(DWORD error) noexcept {
    SetLastError(error);
    return FALSE;
}

// FILETIME splits a count of 100-nanosecond steps into two halves, joined here: high 1 and low 5
// give 4294967301.
std::int64_t machineClockTicks() noexcept {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return static_cast<std::int64_t>((std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime);
}

// Gives the name with two leading backslashes, or an empty string when the machine's name cannot
// be read. On success size holds the length without the zero unit.
std::u16string machineName() {
    WCHAR name[64] = {};
    DWORD size = 64;
    if (!GetComputerNameW(name, &size)) {
        return {};
    }
    return u"\\\\" + std::u16string(name, size);
}

// The printer's driver, for JOB_INFO_2; empty when the printer went.
std::u16string driverOf(SpoolerStore& store, std::int64_t queue) {
    PrinterRecord printer;
    return store.queue(queue, printer) == 0 ? printer.driverName : std::u16string();
}

// The printer handle's object when it is open and allows rights; the error
// otherwise.
std::shared_ptr<PrinterHandleObject> openHandle(HANDLE printer, ACCESS_MASK rights,
                                                DWORD& error) noexcept {
    // error is written only on failure, so callers test the returned pointer first. A handle that
    // lacks the rights gives null too, with a different code.
    std::shared_ptr<PrinterHandleObject> object = PrinterHandleObject::of(printer);
    if (object == nullptr) {
        error = ERROR_INVALID_HANDLE;
    } else if (!object->allows(rights)) {
        error = ERROR_ACCESS_DENIED;
        object.reset();
    }
    return object;
}

// The job's owner and administrators may change it.
bool mayChange(const JobRecord& job) {
    const std::shared_ptr<TokenData> token = ThreadIdentity::effectiveToken();
    return token->user().text() == job.ownerSid ||
           token->matches(wellknown::administrators(), false) ||
           token->matches(wellknown::localSystem(), false);
}

// The file name is derived from the job's id, so the job must have been added to the store before
// its path can be built. Creating and deleting both use this path.
std::filesystem::path spoolFile(SpoolerStore& store, DWORD id) {
    return std::filesystem::path(store.spoolFolder()) / spooler::spoolFileName(id);
}

// Removes the job and its spool file.
DWORD deleteJob(SpoolerStore& store, std::int64_t queue, DWORD id) {
    // The record goes first: if the store refuses, the spool file stays with its job.
    if (const DWORD error = store.deleteJob(queue, id); error != 0) {
        return error;
    }
    std::error_code ignored;
    // A file that is missing or cannot be removed does not turn the deletion into a failure, since
    // the job itself is gone.
    std::filesystem::remove(spoolFile(store, id), ignored);
    return 0;
}

// Carries out a SetJobW command on a record already read from the store. Pausing and resuming
// change a status bit and store the record; cancelling and deleting both remove the job and return
// before the update below.
DWORD runCommand(SpoolerStore& store, std::int64_t queue, JobRecord& job, DWORD command) {
    switch (command) {
    case 0:
        // No command was asked for, so the record is left as the caller stored it.
        return 0;
    case JOB_CONTROL_PAUSE:
        job.status |= JOB_STATUS_PAUSED;
        break;
    case JOB_CONTROL_RESUME:
        job.status &= ~JOB_STATUS_PAUSED;
        break;
    case JOB_CONTROL_RESTART:
        break;
    case JOB_CONTROL_CANCEL:
    case JOB_CONTROL_DELETE:
        return deleteJob(store, queue, job.id);
    default:
        return ERROR_INVALID_PARAMETER;
    }
    // Position 0 means "unspecified" in the print API. A position given at level 2 has already
    // been stored by SetJobW before this update.
    job.position = 0;
    return store.updateJob(queue, job);
}

// Shared end of GetJobW and EnumJobsW. *needed is set before the buffer is checked, so a caller
// whose buffer is null or too small learns the size to bring.
BOOL answerBlocks(DWORD level, const std::vector<JobRecord>& jobs, const std::u16string& driver,
                  LPBYTE buffer, DWORD size, DWORD* needed) noexcept {
    const std::size_t bytes = JobInfoBlocks::size(level, jobs, driver);
    *needed = static_cast<DWORD>(bytes);
    if (buffer == nullptr || size < bytes) {
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    JobInfoBlocks::write(level, jobs, driver, buffer);
    return TRUE;
}

} // namespace

// Returns the new job's id, or 0 on failure, which is what failWith's FALSE becomes as a DWORD.
DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE docInfo) noexcept {
    machine::enterSpoolerCall("StartDocPrinterW");
    if (machine::failsByInjection(machine::FaultPoint::StartDocPrinterW)) {
        return 0;
    }
    try {
        DWORD error = 0;
        const std::shared_ptr<PrinterHandleObject> object =
            openHandle(printer, PRINTER_ACCESS_USE, error);
        if (object == nullptr) {
            return failWith(error);
        }
        if (level != 1) {
            return failWith(ERROR_INVALID_LEVEL);
        }
        const auto* info = reinterpret_cast<const DOC_INFO_1W*>(docInfo);
        // A document that names its own output file is refused; the data goes to the spool folder.
        if (info == nullptr || info->pOutputFile != nullptr) {
            return failWith(ERROR_INVALID_PARAMETER);
        }
        // A handle has at most one open document, since WritePrinter and EndDocPrinter find the
        // document by the handle alone.
        if (SpoolDocuments::instance().find(*object) != nullptr) {
            return failWith(ERROR_INVALID_PRINTER_STATE);
        }
        const std::shared_ptr<TokenData> token = ThreadIdentity::effectiveToken();
        JobRecord job;
        job.machineName = machineName();
        job.ownerSid = token->user().text();
        // An owner without a known account still gets a job, with an empty user name. Later
        // permission checks use the SID, not this name.
        if (const std::optional<Account> account = AccountDirectory::bySid(token->user())) {
            job.userName = account->name;
        }
        job.document = info->pDocName != nullptr ? info->pDocName : u"";
        job.submitted = machineClockTicks();
        job.status = JOB_STATUS_SPOOLING;
        std::string spoolPath;
        std::string storeFolder;
        error = SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            PrinterRecord record;
            if (const DWORD read = store.queue(object->queue(), record); read != 0) {
                return read;
            }
            job.printerName = record.name;
            // A caller that names no data type gets the printer's own.
            job.datatype = info->pDatatype != nullptr ? info->pDatatype : record.datatype;
            std::error_code made;
            // The folder is made before the job is added, so failing here leaves no job behind.
            std::filesystem::create_directories(store.spoolFolder(), made);
            if (made) {
                return ERROR_GEN_FAILURE;
            }
            if (const DWORD added = store.addJob(object->queue(), job); added != 0) {
                return added;
            }
            // The id is needed for the path, so this follows addJob. Both strings are copied out
            // because the file is opened after the store callback has returned.
            spoolPath = spoolFile(store, job.id).string();
            storeFolder = store.folder();
            return 0;
        });
        if (error != 0) {
            return failWith(error);
        }
        // O_TRUNC empties a file left over under the same name, and O_APPEND puts each write at
        // the end. Mode 0600 keeps the document readable by its owner alone.
        const int fd =
            ::open(spoolPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) {
            // The job is already in the store, so it is taken out again; otherwise it would stay
            // listed with no document behind it.
            SpoolerStore::with(
                [&](SpoolerStore& store) { return deleteJob(store, object->queue(), job.id); });
            return failWith(ERROR_GEN_FAILURE);
        }
        // The descriptor is handed to the open document and is not closed here.
        SpoolDocuments::instance().open(object, std::move(storeFolder), object->queue(), job.id,
                                        fd);
        return job.id;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL WritePrinter(HANDLE printer, LPVOID buffer, DWORD count, DWORD* written) noexcept {
    machine::enterSpoolerCall("WritePrinter");
    const DWORD injected = machine::takeInjectedFailure(machine::FaultPoint::WritePrinter);
    // An injected full disk is not an immediate failure but goes on to a short write below. Other
    // injected errors end the call here.
    if (injected != 0 && injected != ERROR_DISK_FULL) {
        return failWith(injected);
    }
    const std::shared_ptr<PrinterHandleObject> object = PrinterHandleObject::of(printer);
    if (object == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    // A null buffer is accepted only for a write of no bytes.
    if (written == nullptr || (buffer == nullptr && count != 0)) {
        return failWith(ERROR_INVALID_PARAMETER);
    }
    *written = 0;
    const std::shared_ptr<spooler::SpoolDocument> document =
        SpoolDocuments::instance().find(*object);
    if (document == nullptr) {
        return failWith(ERROR_SPL_NO_STARTDOC);
    }
    // A full disk takes only the first half of what was asked.
    const DWORD wanted = injected == ERROR_DISK_FULL ? count / 2 : count;
    const DWORD error = document->append(static_cast<const BYTE*>(buffer), wanted, *written);
    if (error != 0) {
        return failWith(error);
    }
    // A short write still returns TRUE, so the caller has to compare *written with count. With an
    // injected full disk and count 5, at most 2 bytes are asked for and the last error becomes
    // ERROR_DISK_FULL.
    if (*written < count) {
        SetLastError(ERROR_DISK_FULL);
    }
    return TRUE;
}

BOOL EndDocPrinter(HANDLE printer) noexcept {
    machine::enterSpoolerCall("EndDocPrinter");
    if (machine::failsByInjection(machine::FaultPoint::EndDocPrinter)) {
        return FALSE;
    }
    const std::shared_ptr<PrinterHandleObject> object = PrinterHandleObject::of(printer);
    if (object == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    // The document is taken by close before end is called, so an error from end is reported for a
    // document already closed on this handle.
    const std::shared_ptr<spooler::SpoolDocument> document =
        SpoolDocuments::instance().close(*object);
    if (document == nullptr) {
        return failWith(ERROR_SPL_NO_STARTDOC);
    }
    const DWORD error = document->end();
    return error == 0 ? TRUE : failWith(error);
}

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD size,
             DWORD* needed) noexcept {
    machine::enterSpoolerCall("GetJobW");
    if (machine::failsByInjection(machine::FaultPoint::GetJobW)) {
        return FALSE;
    }
    try {
        DWORD error = 0;
        const std::shared_ptr<PrinterHandleObject> object =
            openHandle(printer, PRINTER_ACCESS_USE, error);
        if (object == nullptr) {
            return failWith(error);
        }
        if (needed == nullptr) {
            return failWith(ERROR_INVALID_PARAMETER);
        }
        if (!JobInfoBlocks::isKnownLevel(level)) {
            return failWith(ERROR_INVALID_LEVEL);
        }
        // A list of one, so a single job is measured and written by the same code as EnumJobsW's
        // list.
        std::vector<JobRecord> found(1);
        std::u16string driver;
        error = SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            if (const DWORD read = store.job(object->queue(), jobId, found.front()); read != 0) {
                return read;
            }
            // The driver name comes from the printer, not the job, and is read in the same store
            // call.
            driver = driverOf(store, object->queue());
            return 0;
        });
        if (error != 0) {
            return failWith(error);
        }
        return answerBlocks(level, found, driver, buffer, size, needed);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Using the printer is enough to get this far; whether this job may be changed is decided per job
// by mayChange, once its record has been read.
BOOL SetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE jobInfo, DWORD command) noexcept {
    machine::enterSpoolerCall("SetJobW");
    if (machine::failsByInjection(machine::FaultPoint::SetJobW)) {
        return FALSE;
    }
    try {
        DWORD error = 0;
        const std::shared_ptr<PrinterHandleObject> object =
            openHandle(printer, PRINTER_ACCESS_USE, error);
        if (object == nullptr) {
            return failWith(error);
        }
        if (level != 0 && level != 2) {
            return failWith(ERROR_INVALID_LEVEL);
        }
        // Level 0 carries no structure, so a null jobInfo is fine there and only the command
        // counts.
        if (level == 2 && jobInfo == nullptr) {
            return failWith(ERROR_INVALID_PARAMETER);
        }
        const std::int64_t queue = object->queue();
        error = SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            JobRecord job;
            if (const DWORD read = store.job(queue, jobId, job); read != 0) {
                return read;
            }
            if (!mayChange(job)) {
                return ERROR_ACCESS_DENIED;
            }
            if (level == 2) {
                JOB_INFO_2W info{};
                // The structure is copied out in bytes, so jobInfo need not be aligned. Only the
                // parameters and the position are used; a null pParameters clears the stored ones.
                std::memcpy(&info, jobInfo, sizeof info);
                job.parameters = info.pParameters != nullptr ? info.pParameters : u"";
                job.position = info.Position;
                if (const DWORD updated = store.updateJob(queue, job); updated != 0) {
                    return updated;
                }
            }
            // Runs after the level 2 update and on the same record, so the command's own update
            // keeps the new parameters.
            return runCommand(store, queue, job, command);
        });
        return error == 0 ? TRUE : failWith(error);
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

BOOL EnumJobsW(HANDLE printer, DWORD firstJob, DWORD count, DWORD level, LPBYTE buffer, DWORD size,
               DWORD* needed, DWORD* returned) noexcept {
    machine::enterSpoolerCall("EnumJobsW");
    if (machine::failsByInjection(machine::FaultPoint::EnumJobsW)) {
        return FALSE;
    }
    try {
        DWORD error = 0;
        const std::shared_ptr<PrinterHandleObject> object =
            openHandle(printer, PRINTER_ACCESS_USE, error);
        if (object == nullptr) {
            return failWith(error);
        }
        if (needed == nullptr || returned == nullptr) {
            return failWith(ERROR_INVALID_PARAMETER);
        }
        *returned = 0;
        if (!JobInfoBlocks::isKnownLevel(level)) {
            return failWith(ERROR_INVALID_LEVEL);
        }
        std::vector<JobRecord> queue;
        std::u16string driver;
        error = SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            if (const DWORD listed = store.jobs(object->queue(), queue); listed != 0) {
                return listed;
            }
            driver = driverOf(store, object->queue());
            return 0;
        });
        if (error != 0) {
            return failWith(error);
        }
        // Both ends are clamped to the list. With 5 jobs, firstJob 3 and count 10 give 3 and 3 + 2
        // = 5; firstJob 7 gives 5 and 5, an empty range. Limiting count before adding it means a
        // huge count cannot overflow.
        const std::size_t first = std::min<std::size_t>(firstJob, queue.size());
        const std::size_t last = first + std::min<std::size_t>(count, queue.size() - first);
        const std::vector<JobRecord> asked(queue.begin() + static_cast<std::ptrdiff_t>(first),
                                           queue.begin() + static_cast<std::ptrdiff_t>(last));
        // An empty range is a success that needs no buffer, unlike a null buffer with jobs to
        // report.
        if (asked.empty()) {
            *needed = 0;
            return TRUE;
        }
        // When the buffer is too small, *needed covers the whole requested range and *returned
        // stays 0.
        if (!answerBlocks(level, asked, driver, buffer, size, needed)) {
            return FALSE;
        }
        *returned = static_cast<DWORD>(asked.size());
        return TRUE;
    } catch (const std::bad_alloc&) {
        return failWith(ERROR_NOT_ENOUGH_MEMORY);
    }
}

} // namespace win
