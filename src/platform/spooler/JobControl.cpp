/*
 * Gives control over the spooler's jobs from the machine's side: choosing the next job id, reading
 * what a job has spooled, and sending a finished job to a file that stands for its port. A job
 * lives in two places, a store entry and a spool file named after its id. The functions that take
 * a printer name first resolve it to a queue, then look the job up in that queue, and only then
 * touch the file. Despooling removes the entry first and the file last.
 */
#include "platform/machine/JobControl.h"

#include "platform/WinError.h"
#include "platform/spooler/PrintJobs.h"
#include "platform/spooler/SpoolerStore.h"

#include <fstream>
#include <new>
#include <system_error>

namespace win::machine {

namespace {

using spooler::JobRecord;
using spooler::SpoolerStore;

constexpr DWORD kPortWriteFault = 29;

std::filesystem::path spoolFile(SpoolerStore& store, DWORD id) {
    return std::filesystem::path(store.spoolFolder()) / spooler::spoolFileName(id);
}

DWORD readSpoolFile(const std::filesystem::path& file, std::vector<BYTE>& bytes) {
    bytes.clear();
    std::error_code missing;
    // The error_code overload reports a missing file without throwing, so a job without a spool
    // file yields an empty vector and success.
    const std::uintmax_t size = std::filesystem::file_size(file, missing);
    if (missing) {
        return 0; // nothing spooled yet
    }
    bytes.resize(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    // Trims the vector to the bytes actually read, should the file turn out shorter than its
    // reported size.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return 0;
}

} // namespace

DWORD setNextJobId(DWORD id) {
    try {
        return SpoolerStore::with([&](SpoolerStore& store) { return store.setNextJobId(id); });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD spooledBytes(const std::u16string& printerName, DWORD jobId, std::vector<BYTE>& bytes) {
    try {
        return SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            std::int64_t queue = 0;
            std::vector<BYTE> security;
            if (const DWORD error = store.queueAccess(printerName, queue, security); error != 0) {
                return error;
            }
            JobRecord job;
            // The record's contents are not used; the lookup makes sure the job belongs to this
            // queue, because the spool file name carries only the id.
            if (const DWORD error = store.job(queue, jobId, job); error != 0) {
                return error;
            }
            return readSpoolFile(spoolFile(store, jobId), bytes);
        });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

DWORD despoolJob(const std::u16string& printerName, DWORD jobId,
                 const std::filesystem::path& filePort) {
    try {
        return SpoolerStore::with([&](SpoolerStore& store) -> DWORD {
            std::int64_t queue = 0;
            std::vector<BYTE> security;
            if (const DWORD error = store.queueAccess(printerName, queue, security); error != 0) {
                return error;
            }
            JobRecord job;
            if (const DWORD error = store.job(queue, jobId, job); error != 0) {
                return error;
            }
            // A job whose document is still open may receive more bytes, so it is turned away
            // before anything is written.
            if (!job.ended) {
                return ERROR_INVALID_PRINTER_STATE;
            }
            std::vector<BYTE> bytes;
            readSpoolFile(spoolFile(store, jobId), bytes);
            // Append mode keeps the output of earlier jobs, so jobs sent to the same file follow
            // one another in the order they are despooled.
            std::ofstream port(filePort, std::ios::binary | std::ios::app);
            port.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
            // Closing flushes the stream's buffer, so a failed write may show only now. The stream
            // is therefore tested after close and before the job is deleted; on a fault both entry
            // and spool file remain.
            port.close();
            if (!port) {
                return kPortWriteFault;
            }
            if (const DWORD error = store.deleteJob(queue, jobId); error != 0) {
                return error;
            }
            std::error_code ignored;
            // The job is already gone from the store, so a spool file that cannot be removed does
            // not turn the call into a failure.
            std::filesystem::remove(spoolFile(store, jobId), ignored);
            return 0;
        });
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace win::machine
