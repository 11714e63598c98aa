// The registry stand-in against a raw prepared SQLite statement on the same
// table of the same store: a hot single-value read, and a batch of 100 values
// read in one request (the peer: 100 bound look-ups in one read transaction).
// Both copy the bytes into a buffer allocated once.
#include "platform/registry/Registry.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Shared by the set-up and both batch benchmarks, so the names written, the entries queried and
// the peer's look-ups stay equal in number.
constexpr int kBatch = 100;

// The order of the set-up matters: the folder and its environment variable come before the first
// registry call, and RawStore later opens registry.db in that same folder.
struct Machine {
    std::filesystem::path folder;
    win::HKEY key = nullptr;
    std::vector<std::u16string> names;

    Machine() {
        folder = std::filesystem::temp_directory_path() /
                 ("corvane-registry-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        ::setenv("CORVANE_MACHINE_DIR", folder.c_str(), 1);
        win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bench", 0, nullptr, 0,
                             win::KEY_ALL_ACCESS, nullptr, &key, nullptr);
        const win::DWORD hot = 42;
        win::RegSetValueExW(key, u"Hot", 0, win::REG_DWORD,
                            reinterpret_cast<const win::BYTE*>(&hot), 4);
        for (int i = 0; i < kBatch; ++i) {
            const std::string name = "Value" + std::to_string(i);
            // Kept as UTF-16 for the batch query, which takes pointers into these strings; the
            // names are plain ASCII, so widening each char is enough.
            names.emplace_back(name.begin(), name.end());
            const std::u16string text = u"some text of a setting";
            // The size is in bytes and counts the terminating null: 22 characters give (22 + 1) *
            // 2 = 46.
            win::RegSetValueExW(key, names.back().c_str(), 0, win::REG_SZ,
                                reinterpret_cast<const win::BYTE*>(text.c_str()),
                                static_cast<win::DWORD>((text.size() + 1) * 2));
        }
    }
    ~Machine() {
        // The key is closed while its store is still there; the folder goes last.
        win::RegCloseKey(key);
        std::filesystem::remove_all(folder);
    }
};

Machine& machine() {
    // Built on the first call and destroyed at exit, so whichever benchmark runs first pays for
    // the set-up, outside its timed loop.
    static Machine instance;
    return instance;
}

// The peer: its own connection to the same store, statements prepared once.
struct RawStore {
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    // Stays 0 when the key's row is not found.
    sqlite3_int64 key = 0;

    RawStore() {
        // Calling machine() here makes sure the store has been set up before SQLite opens it; the
        // open flags do not include creation.
        const std::string file = (machine().folder / "registry.db").string();
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt* find = nullptr;
        // Walks the path in two steps: the inner query finds SOFTWARE under parent 1, the outer
        // one BENCH under that row. The folded column is matched in upper case.
        sqlite3_prepare_v2(db,
                           "SELECT id FROM keys WHERE folded = 'BENCH' AND parent = "
                           "(SELECT id FROM keys WHERE parent = 1 AND folded = 'SOFTWARE')",
                           -1, &find, nullptr);
        if (sqlite3_step(find) == SQLITE_ROW) {
            key = sqlite3_column_int64(find, 0);
        }
        sqlite3_finalize(find);
        // The persistent flag tells SQLite that the statement will be kept and reused many times.
        sqlite3_prepare_v3(db, "SELECT type, data FROM vals WHERE key = ?1 AND folded = ?2", -1,
                           SQLITE_PREPARE_PERSISTENT, &read, nullptr);
    }
    ~RawStore() {
        // Finalized before the close, because sqlite3_close refuses a connection that still has
        // statements.
        sqlite3_finalize(read);
        sqlite3_close(db);
    }
    // The bytes of one value into out; false when missing.
    bool readInto(const std::string& folded, unsigned char* out, int& size) {
        sqlite3_bind_int64(read, 1, key);
        // SQLITE_STATIC makes SQLite use the caller's characters without a copy; they must stay
        // unchanged until the step is done, which the reference parameter allows.
        sqlite3_bind_text(read, 2, folded.data(), static_cast<int>(folded.size()), SQLITE_STATIC);
        const bool found = sqlite3_step(read) == SQLITE_ROW;
        if (found) {
            size = sqlite3_column_bytes(read, 1);
            // Copied before the reset below, which makes the column's pointer invalid. The caller
            // provides room for the whole value; when the row is missing, out and size are left as
            // they were.
            std::memcpy(out, sqlite3_column_blob(read, 1), static_cast<std::size_t>(size));
        }
        // Makes the statement ready for the next call; the old bindings remain until that call
        // overwrites both.
        sqlite3_reset(read);
        return found;
    }
};

void BM_RegQueryValueExW_Hot(benchmark::State& state) {
    win::HKEY key = machine().key;
    unsigned char buffer[16];
    for (auto _ : state) {
        win::DWORD type = 0;
        // Set again in each round, since the call takes the capacity in this variable and returns
        // the value's size in it.
        win::DWORD size = sizeof(buffer);
        benchmark::DoNotOptimize(win::RegQueryValueExW(key, u"Hot", nullptr, &type, buffer, &size));
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_RegQueryValueExW_Hot);

void BM_RawSqlite_Hot(benchmark::State& state) {
    RawStore raw;
    // Upper case, to match the folded column rather than the name as written, "Hot".
    const std::string folded = "HOT";
    unsigned char buffer[16];
    for (auto _ : state) {
        int size = 0;
        benchmark::DoNotOptimize(raw.readInto(folded, buffer, size));
        benchmark::DoNotOptimize(buffer);
    }
}
BENCHMARK(BM_RawSqlite_Hot);

void BM_RegQueryMultipleValuesW_100(benchmark::State& state) {
    Machine& m = machine();
    std::vector<win::value_entW> entries(kBatch);
    std::vector<char16_t> buffer(kBatch * 64);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            // Filled inside the timed loop, so preparing the entries counts as part of the
            // request.
            entries[i].ve_valuename = m.names[i].data();
        }
        // In bytes, not characters: 6,400 units make 12,800 bytes, well above the 100 * 46 = 4,600
        // bytes of the values written.
        win::DWORD total = static_cast<win::DWORD>(buffer.size() * 2);
        benchmark::DoNotOptimize(
            win::RegQueryMultipleValuesW(m.key, entries.data(), kBatch, buffer.data(), &total));
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_RegQueryMultipleValuesW_100);

void BM_RawSqlite_100InOneTransaction(benchmark::State& state) {
    RawStore raw;
    std::vector<std::string> folded;
    for (int i = 0; i < kBatch; ++i) {
        folded.push_back("VALUE" + std::to_string(i));
    }
    std::vector<unsigned char> buffer(kBatch * 128);
    for (auto _ : state) {
        // Without an outer transaction each look-up would begin and end a read transaction of its
        // own, and the peer would no longer match one batched request.
        sqlite3_exec(raw.db, "BEGIN", nullptr, nullptr, nullptr);
        std::size_t offset = 0;
        for (int i = 0; i < kBatch; ++i) {
            int size = 0;
            // Values are packed end to end: with 46 bytes each, the third starts at offset 92. A
            // missing value leaves size at 0, so the offset does not move.
            raw.readInto(folded[i], buffer.data() + offset, size);
            offset += static_cast<std::size_t>(size);
        }
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(buffer.data());
    }
}
BENCHMARK(BM_RawSqlite_100InOneTransaction);

} // namespace

BENCHMARK_MAIN();
