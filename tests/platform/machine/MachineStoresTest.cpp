// The machine's stores (registry.db, spooler.db) under many processes: every
// process that starts on a new machine folder is served, the write-ahead log
// stays bounded however many processes write, and a damaged store answers an
// error without keeping its file open.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/Printers.h"

#include "support/BoundedChild.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;
using corvane::testing::waitBounded;

// Points the machine at folder for the test's own calls and its children.
class ScopedMachineDirectory {
public:
    // The old value is copied before setenv runs, since setenv may invalidate the pointer getenv
    // returned. The variable must already be set, because a string cannot be built from null.
    explicit ScopedMachineDirectory(const std::filesystem::path& folder)
        : previous_(std::getenv("CORVANE_MACHINE_DIR")) {
        ::setenv("CORVANE_MACHINE_DIR", folder.c_str(), 1);
    }
    ~ScopedMachineDirectory() { ::setenv("CORVANE_MACHINE_DIR", previous_.c_str(), 1); }
    // A copy would put the old folder back when it ended, while the first object still counts on
    // the new one.
    ScopedMachineDirectory(const ScopedMachineDirectory&) = delete;
    ScopedMachineDirectory& operator=(const ScopedMachineDirectory&) = delete;

private:
    std::string previous_;
};

// Creating a key also opens one that exists, so the answer is the same for the first process and
// for those after it.
bool registryServes() {
    HKEY key = nullptr;
    const LONG answer = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Start", 0, nullptr, 0,
                                        KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(key);
    return answer == 0;
}

// With no buffer the call succeeds only when there is nothing to return, so true means the store
// opened and lists no local printers.
bool spoolerServes() {
    DWORD needed = 0;
    DWORD returned = 0;
    return EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned) != FALSE;
}

class MachineStores : public corvane::testing::FreshMachineTest {};

TEST_F(MachineStores, EveryProcessStartingOnANewFolderIsServed) {
    constexpr int kRounds = 20;
    constexpr int kProcesses = 6;
    int refused = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A folder name not used before in each round, so the processes race to create the stores
        // and not merely to open them. It stays in force until the round's children have been
        // waited for.
        const ScopedMachineDirectory folder(machineFolder() / ("round" + std::to_string(round)));
        // A pipe as starting gate: read blocks while any write end is open. Each child therefore
        // closes its own copy first, or it would wait on itself for ever.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                ::close(gate[1]);
                // No byte is ever sent; the read ends with end of file once the parent has closed
                // its write end too.
                char ignored = 0;
                (void)!::read(gate[0], &ignored, 1); // all start when the gate closes
                // Half open the registry first, half the spooler.
                const bool served = p % 2 == 0 ? registryServes() && spoolerServes()
                                               : spoolerServes() && registryServes();
                ::_exit(served ? 0 : 1);
            }
            children.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        for (const pid_t child : children) {
            // Adds one for any child that does not exit with 0, so a crash or a hang counts like a
            // refusal.
            refused += waitBounded(child, std::chrono::seconds(60)) != 0;
        }
    }
    EXPECT_EQ(refused, 0) << "of " << kRounds * kProcesses << " processes";
}

TEST_F(MachineStores, TheLogStaysBoundedWithSeveralWriters) {
    constexpr int kWriters = 4;
    constexpr int kWrites = 2500;
    // Creates the store before the fork, so the writers are measured on writing and not on the
    // first start.
    ASSERT_TRUE(registryServes());
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HKEY key = nullptr;
            // Keys W0 to W3, one for each writer, so they share the store and its log but never
            // the same value.
            const std::u16string path = u"SOFTWARE\\Start\\W" + std::u16string(1, u'0' + w);
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr) != 0) {
                ::_exit(2);
            }
            // 4 writers with 2500 values of 1 KiB each make about 10 MiB of data in all.
            const std::vector<BYTE> data(1024, static_cast<BYTE>(w));
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                const std::string name = "V" + std::to_string(i);
                const std::u16string wide(name.begin(), name.end());
                // Goes on after a failed write and reports at the end: exit code 1 means failed
                // writes, 2 means the key could not be made.
                failures += RegSetValueExW(key, wide.c_str(), 0, REG_BINARY, data.data(),
                                           static_cast<DWORD>(data.size())) != 0;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    const std::string log = (machineFolder() / "registry.db-wal").string();
    off_t largest = 0;
    int failed = 0;
    // Ends the polling even when a writer hangs; whoever is left then is dealt with after the
    // loop.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!children.empty() && std::chrono::steady_clock::now() < deadline) {
        struct stat status {};
        // The size has to be sampled while the writers run, as the peak cannot be read off
        // afterwards. Until the log exists stat fails and the sample is skipped.
        if (::stat(log.c_str(), &status) == 0) {
            largest = std::max(largest, status.st_size);
        }
        for (auto child = children.begin(); child != children.end();) {
            int exit = 0;
            // WNOHANG collects a child that has ended without blocking the sampling. erase already
            // returns the next child, so only the other branch steps forward.
            if (::waitpid(*child, &exit, WNOHANG) == *child) {
                // A child ended by a signal has no exit code to trust, so it counts as failed
                // before the code is looked at.
                failed += !WIFEXITED(exit) || WEXITSTATUS(exit) != 0;
                child = children.erase(child);
            } else {
                ++child;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const pid_t child : children) {
        failed += waitBounded(child, std::chrono::seconds(1)) != 0; // overstayed: killed
    }
    EXPECT_EQ(failed, 0);
    // A few checkpoint intervals of 1000 pages at most, however the writers
    // interleave; unbounded, four writers grow it past 60 MiB here.
    EXPECT_LT(largest, off_t{16} << 20) << "largest log: " << largest << " bytes";
}

TEST_F(MachineStores, ADamagedStoreAnswersAnErrorAndKeepsNoConnection) {
    // The folder must be there first, because an output stream does not create directories.
    std::filesystem::create_directories(machineFolder());
    // The unnamed stream closes at the end of the statement, so the bytes are on file before the
    // first call and its descriptor is not among those counted below.
    std::ofstream(machineFolder() / "spooler.db", std::ios::binary)
        << std::string(8192, 'x'); // not a database
    // Repeated so that a connection kept by each failed call would add up to 20 open files.
    for (int call = 0; call < 20; ++call) {
        EXPECT_FALSE(spoolerServes());
    }
    EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
    int open = 0;
    // Linux lists each open descriptor of the process here as a link to its file.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        // The form with an error code gives an empty path, not an exception, for a link that can
        // no longer be read.
        const auto target = std::filesystem::read_symlink(entry.path(), ignored);
        open += target.filename() == "spooler.db";
    }
    EXPECT_EQ(open, 0);
}

} // namespace
