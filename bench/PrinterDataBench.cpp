// Printer data of the spooler stand-in against raw prepared SQLite statements
// on the same table of the same store: a hot read of a 200-byte value into a
// buffer that fits, and a write of the bytes already stored, which Printer
// skips after its size query and read (the peer: the same two look-ups and
// the comparison).
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/Printer.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The stored value, the read buffers and the size comparisons share this constant, so a read fills
// its buffer exactly and both sides move the same 200 bytes.
constexpr win::DWORD kValueSize = 200;

// The `value` member has a default initializer, so its 200 bytes exist before the constructor body
// passes them to the spooler. The same vector later serves as the input of the unchanged write and
// as the expected bytes of the raw check.
struct Machine {
    std::filesystem::path folder;
    win::HANDLE printer = nullptr;
    std::vector<win::BYTE> value = std::vector<win::BYTE>(kValueSize, 0x5A);

    Machine() {
        // The process id in the folder name keeps two runs at the same time out of each other's
        // store.
        folder = std::filesystem::temp_directory_path() /
                 ("corvane-printer-data-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("CORVANE_MACHINE_DIR", folder.c_str(), 1);
        // The folder and the environment variable must be set up before this first spooler call,
        // because RawStore later opens spooler.db in that same folder.
        win::machine::addLocalPrinter({.name = u"Bench Printer"});
        std::u16string name = u"Bench Printer";
        // One handle serves both the reading and the writing benchmark, so it is opened with full
        // access.
        win::PRINTER_DEFAULTSW all{nullptr, nullptr, win::PRINTER_ALL_ACCESS};
        win::OpenPrinterW(name.data(), &printer, &all);
        // Stores the value every benchmark here looks up. RawStore binds the key and the name in
        // upper case to find this same row.
        win::SetPrinterDataExW(printer, u"PrinterDriverData", u"Hot", win::REG_BINARY, value.data(),
                               kValueSize);
    }
    ~Machine() {
        win::ClosePrinter(printer);
        std::filesystem::remove_all(folder);
    }
};

// Built on first use and kept until the program exits. RawStore objects are local to their
// benchmarks, so their connections are closed before the folder is removed.
Machine& machine() {
    static Machine instance;
    return instance;
}

// The peer: its own connection to the same store, statements prepared once.
struct RawStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* size = nullptr;
    sqlite3_int64 queue = 0;

    RawStore() {
        const std::string file = (machine().folder / "spooler.db").string();
        // Without a create flag, a missing store makes the open fail instead of leaving an empty
        // database behind. The connection has no mutex of its own, so only one thread may use it
        // at a time.
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* find = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM printers WHERE folded = 'BENCH PRINTER'", -1, &find,
                           nullptr);
        if (sqlite3_step(find) == SQLITE_ROW) {
            queue = sqlite3_column_int64(find, 0);
        }
        sqlite3_finalize(find);
        sqlite3_prepare_v3(db,
                           "SELECT type, data FROM printerdata WHERE printer = ?1 AND key = ?2"
                           " AND name = ?3",
                           -1, SQLITE_PREPARE_PERSISTENT, &read, nullptr);
        // Asking for length(data) returns the byte count of a blob without handing the blob itself
        // to the caller, which suits a size query.
        sqlite3_prepare_v3(db,
                           "SELECT type, length(data) FROM printerdata WHERE printer = ?1 AND"
                           " key = ?2 AND name = ?3",
                           -1, SQLITE_PREPARE_PERSISTENT, &size, nullptr);
    }
    ~RawStore() {
        // Both statements are finalized first, as sqlite3_close refuses to close a connection that
        // still has prepared statements.
        sqlite3_finalize(read);
        sqlite3_finalize(size);
        sqlite3_close(db);
    }
    // Expects a statement that has been reset, since SQLite rejects binding to one that is still
    // being stepped. SQLITE_STATIC spares a copy of the text and is valid because string literals
    // live as long as the program.
    static void bind(sqlite3_stmt* statement, sqlite3_int64 queue) {
        sqlite3_bind_int64(statement, 1, queue);
        sqlite3_bind_text(statement, 2, "PRINTERDRIVERDATA", -1, SQLITE_STATIC);
        sqlite3_bind_text(statement, 3, "HOT", -1, SQLITE_STATIC);
    }
    // The stored size, or -1 when missing.
    int sizeOf() {
        bind(size, queue);
        // The column is read before the reset below, which ends the row. The reset also readies
        // the statement for the next bind.
        const int found = sqlite3_step(size) == SQLITE_ROW ? sqlite3_column_int(size, 1) : -1;
        sqlite3_reset(size);
        return found;
    }
    // The bytes into out when they fit; false when missing or too long.
    bool readInto(unsigned char* out, int capacity) {
        bind(read, queue);
        bool found = sqlite3_step(read) == SQLITE_ROW;
        if (found) {
            const int bytes = sqlite3_column_bytes(read, 1);
            // A value of exactly the capacity fits: 200 bytes into 200 is copied, while 201
            // returns false and leaves out untouched.
            found = bytes <= capacity;
            if (found) {
                // The blob pointer belongs to the current row and dies with the reset, so the
                // bytes are copied first.
                std::memcpy(out, sqlite3_column_blob(read, 1), static_cast<std::size_t>(bytes));
            }
        }
        sqlite3_reset(read);
        return found;
    }
};

void BM_GetPrinterDataExW_Hot200(benchmark::State& state) {
    win::HANDLE printer = machine().printer;
    win::BYTE buffer[kValueSize];
    for (auto _ : state) {
        win::DWORD type = 0;
        win::DWORD needed = 0;
        benchmark::DoNotOptimize(win::GetPrinterDataExW(printer, u"PrinterDriverData", u"Hot",
                                                        &type, buffer, kValueSize, &needed));
        benchmark::DoNotOptimize(buffer);
    }
    // Placed after the loop, so its cost stays out of the measured time.
    win::machine::clearSpoolerCallLog();
}
BENCHMARK(BM_GetPrinterDataExW_Hot200);

void BM_RawSqlite_Hot200(benchmark::State& state) {
    // Opening the connection and preparing the statements happen before the loop, so only bind,
    // step, copy and reset are timed.
    RawStore raw;
    unsigned char buffer[kValueSize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(raw.readInto(buffer, kValueSize));
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_RawSqlite_Hot200);

void BM_PrinterSetPrinterDataExW_Unchanged200(benchmark::State& state) {
    Machine& m = machine();
    for (auto _ : state) {
        // Passes the very bytes the Machine constructor stored. Changing m.value or the type would
        // turn this into a measurement of real writes.
        benchmark::DoNotOptimize(Printer::SetPrinterDataExW(
            m.printer, u"PrinterDriverData", u"Hot", win::REG_BINARY, m.value.data(), kValueSize));
    }
    win::machine::clearSpoolerCallLog();
}
BENCHMARK(BM_PrinterSetPrinterDataExW_Unchanged200);

void BM_RawSqlite_UnchangedCheck200(benchmark::State& state) {
    RawStore raw;
    const std::vector<win::BYTE>& value = machine().value;
    for (auto _ : state) {
        // A missing value gives -1, which never equals 200, so the second look-up is skipped just
        // as it is for a different length.
        bool same = raw.sizeOf() == static_cast<int>(kValueSize);
        if (same) {
            // The vector is allocated in each iteration, so the allocation is part of the figure.
            // The comparison runs only after readInto has reported success.
            std::vector<unsigned char> stored(kValueSize);
            same = raw.readInto(stored.data(), kValueSize) &&
                   std::memcmp(stored.data(), value.data(), kValueSize) == 0;
        }
        benchmark::DoNotOptimize(same);
    }
}
BENCHMARK(BM_RawSqlite_UnchangedCheck200);

} // namespace

BENCHMARK_MAIN();
