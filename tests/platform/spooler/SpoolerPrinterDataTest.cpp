// Printer data of the emulated spooler: the size protocol, names without
// case, zero-length values, deletion, faults, processes that share the
// store, a writer killed mid-way, and a store of the first schema taken up.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/BoundedChild.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace win;
using corvane::testing::waitBounded;

// The helpers below all use this one key; the first test also asks for it in another case.
constexpr const char16_t* kKey = u"PrinterDriverData";

// Asks for full access because the tests set and delete data through the handle. Gives nullptr if
// the queue cannot be opened.
HANDLE openQueue(const char16_t* queue) {
    std::u16string name = queue;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    return OpenPrinterW(name.data(), &printer, &all) ? printer : nullptr;
}

// The bytes are taken by value because SetPrinterDataExW wants a writable pointer. The type is
// passed on as given, with no check that the length suits it.
DWORD setBytes(HANDLE printer, const char16_t* name, std::vector<BYTE> bytes,
               DWORD type = REG_BINARY) {
    return SetPrinterDataExW(printer, kKey, name, type, bytes.data(),
                             static_cast<DWORD>(bytes.size()));
}

// The value's bytes by the size protocol, or the error.
DWORD getBytes(HANDLE printer, const char16_t* name, std::vector<BYTE>& bytes, DWORD& type) {
    DWORD needed = 0;
    const DWORD sized = GetPrinterDataExW(printer, kKey, name, &type, nullptr, 0, &needed);
    // Both results mean that the value exists: ERROR_MORE_DATA for one with bytes to fetch, 0 for
    // one of length zero. In the second case the next call is made with an empty buffer.
    if (sized != ERROR_MORE_DATA && sized != 0) {
        return sized;
    }
    bytes.assign(needed, 0);
    return GetPrinterDataExW(printer, kKey, name, &type, bytes.data(), needed, &needed);
}

// Two queues are set up so that a test can check that data stored for one is not seen through the
// other. The handle belongs to the fixture, and tests must not close it, since TearDown does.
class SpoolerPrinterData : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Office Printer", .driverName = u"Driver"}),
                  0u);
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Other", .driverName = u"Driver"}), 0u);
        printer_ = openQueue(u"Office Printer");
        ASSERT_NE(printer_, nullptr);
    }
    void TearDown() override { ClosePrinter(printer_); }

    HANDLE printer_ = nullptr;
};

TEST_F(SpoolerPrinterData, SizeProtocolTypesAndNamesWithoutCase) {
    ASSERT_EQ(setBytes(printer_, u"Settings", {1, 2, 3, 4, 5}), 0u);
    DWORD type = 0;
    DWORD needed = 0;
    // A call that only asks for the size still reports the type, and both names are found in
    // another case than they were stored in.
    EXPECT_EQ(
        GetPrinterDataExW(printer_, u"printerdriverDATA", u"SETTINGS", &type, nullptr, 0, &needed),
        ERROR_MORE_DATA);
    EXPECT_EQ(needed, 5u);
    EXPECT_EQ(type, REG_BINARY);
    // Filled with 0xEE so that a partial copy would show. The value has 5 bytes, so the capacity
    // of 4 below is one short.
    std::vector<BYTE> bytes(8, 0xEE);
    EXPECT_EQ(GetPrinterDataExW(printer_, kKey, u"settings", &type, bytes.data(), 4, &needed),
              ERROR_MORE_DATA);
    EXPECT_EQ(bytes[0], 0xEE) << "nothing copied into a short buffer";
    // The type may be left out with a null pointer. The buffer is larger than the value, so only
    // the first 5 bytes are compared.
    EXPECT_EQ(GetPrinterDataExW(printer_, kKey, u"settings", nullptr, bytes.data(), 8, &needed),
              0u);
    EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 5),
              (std::vector<BYTE>{1, 2, 3, 4, 5}));

    // Replaced under another type; another queue's data is its own.
    ASSERT_EQ(setBytes(printer_, u"SETTINGS", {9, 9}, REG_DWORD), 0u);
    // The new value is shorter and of another type; reading back exactly two bytes shows that
    // nothing of the old five is left.
    EXPECT_EQ(getBytes(printer_, u"Settings", bytes, type), 0u);
    EXPECT_EQ(bytes, (std::vector<BYTE>{9, 9}));
    EXPECT_EQ(type, REG_DWORD);
    HANDLE other = openQueue(u"Other");
    EXPECT_EQ(getBytes(other, u"Settings", bytes, type), ERROR_FILE_NOT_FOUND);
    ClosePrinter(other);
}

TEST_F(SpoolerPrinterData, ZeroLengthValuesAreKeptAndDeletionRemoves) {
    // A null data pointer is fine as long as the length is 0; with a length of 4 the next test has
    // it refused.
    ASSERT_EQ(SetPrinterDataExW(printer_, kKey, u"Empty", REG_SZ, nullptr, 0), 0u);
    DWORD type = 0;
    // Starts at 99 so that the zero below must have been written by the call.
    DWORD needed = 99;
    // With nothing to copy, the sizing call succeeds at once and does not report ERROR_MORE_DATA.
    // getBytes relies on this.
    EXPECT_EQ(GetPrinterDataExW(printer_, kKey, u"Empty", &type, nullptr, 0, &needed), 0u);
    EXPECT_EQ(needed, 0u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(DeletePrinterDataExW(printer_, kKey, u"EMPTY"), 0u);
    EXPECT_EQ(GetPrinterDataExW(printer_, kKey, u"Empty", &type, nullptr, 0, &needed),
              ERROR_FILE_NOT_FOUND);
    // Deleting a value that is already gone is reported, not passed over.
    EXPECT_EQ(DeletePrinterDataExW(printer_, kKey, u"Empty"), ERROR_FILE_NOT_FOUND);
}

TEST_F(SpoolerPrinterData, RefusesBadArgumentsStaleHandlesAndInjectedFaults) {
    BYTE byte = 1;
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataExW(printer_, nullptr, u"V", nullptr, nullptr, 0, &needed),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetPrinterDataExW(printer_, u"", u"V", nullptr, nullptr, 0, &needed),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetPrinterDataExW(printer_, kKey, nullptr, nullptr, nullptr, 0, &needed),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetPrinterDataExW(printer_, kKey, u"V", nullptr, nullptr, 0, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetPrinterDataExW(printer_, kKey, u"V", REG_BINARY, nullptr, 4),
              ERROR_INVALID_PARAMETER);
    // Sets up one failure for each function by name. Each is used up by the next call to that
    // function, as the set that succeeds after the three failures shows.
    for (const char* call : {"GetPrinterDataExW", "SetPrinterDataExW", "DeletePrinterDataExW"}) {
        machine::failNextCalls(call, ERROR_NOT_ENOUGH_MEMORY);
    }
    EXPECT_EQ(GetPrinterDataExW(printer_, kKey, u"V", nullptr, nullptr, 0, &needed),
              ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(SetPrinterDataExW(printer_, kKey, u"V", REG_BINARY, &byte, 1),
              ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(DeletePrinterDataExW(printer_, kKey, u"V"), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(SetPrinterDataExW(printer_, kKey, u"V", REG_BINARY, &byte, 1), 0u);

    // Other is a queue that still exists, so the errors below come from the closed handle and not
    // from a missing queue.
    HANDLE stale = openQueue(u"Other");
    ClosePrinter(stale);
    EXPECT_EQ(GetPrinterDataExW(stale, kKey, u"V", nullptr, nullptr, 0, &needed),
              ERROR_INVALID_HANDLE);
    // The arguments are otherwise the ones that worked just above, so only the handle can be at
    // fault.
    EXPECT_EQ(SetPrinterDataExW(stale, kKey, u"V", REG_BINARY, &byte, 1), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DeletePrinterDataExW(stale, kKey, u"V"), ERROR_INVALID_HANDLE);
}

TEST_F(SpoolerPrinterData, ProcessesSeeEachOthersValues) {
    ASSERT_EQ(setBytes(printer_, u"FromParent", {7}), 0u);
    // The child inherits the parent's memory, but a value set after this point can reach the other
    // side only through the shared store.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child opens its own handle and leaves by _exit, so it never runs the test
        // framework's or the fixture's cleanup. Exit code 1 means the parent's value was not read,
        // 2 that its own could not be set.
        HANDLE printer = openQueue(u"Office Printer");
        std::vector<BYTE> bytes;
        DWORD type = 0;
        if (printer == nullptr || getBytes(printer, u"FromParent", bytes, type) != 0 ||
            bytes != std::vector<BYTE>{7}) {
            ::_exit(1);
        }
        ::_exit(setBytes(printer, u"FromChild", {8, 8}) == 0 ? 0 : 2);
    }
    // Waiting for the child to end with 0 comes before the read, so its value is known to have
    // been stored.
    ASSERT_EQ(waitBounded(child, std::chrono::seconds(60)), 0);
    std::vector<BYTE> bytes;
    DWORD type = 0;
    EXPECT_EQ(getBytes(printer_, u"FromChild", bytes, type), 0u);
    EXPECT_EQ(bytes, (std::vector<BYTE>{8, 8}));
}

// The child sets values without end and reports the number of each through a pipe, but only after
// the set has returned 0. The parent kills it after 200 reports and then expects to read each
// reported value whole.
TEST_F(SpoolerPrinterData, AWriterKilledMidwayLosesNothingAcknowledged) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        // Opened after the fork, so the writer works through a handle of its own.
        HANDLE printer = openQueue(u"Office Printer");
        // Ends only if the queue cannot be opened or a report cannot be written; otherwise the
        // child runs until it is killed, most likely in the middle of a set.
        for (unsigned v = 0; printer != nullptr; ++v) {
            // Gives each number a name of its own: the letter is v modulo 26, and the count of x
            // grows by one for each full round. 0 gives vAx, 25 gives vZx and 27 gives vBxx.
            const std::u16string name = u"v" + std::u16string(1, char16_t(u'A' + v % 26)) +
                                        std::u16string(v / 26 + 1, u'x');
            // The fill byte is the low byte of v, so 300 gives 44. The parent works it out the
            // same way.
            std::vector<BYTE> bytes(200, static_cast<BYTE>(v));
            if (SetPrinterDataExW(printer, kKey, name.c_str(), REG_BINARY, bytes.data(), 200) ==
                    0 &&
                ::write(pipeEnds[1], &v, sizeof v) != sizeof v) {
                ::_exit(2);
            }
        }
        ::_exit(1);
    }
    ::close(pipeEnds[1]);
    std::set<unsigned> acknowledged;
    unsigned v = 0;
    // The parent has closed its own writing end, so if the child dies early the read returns 0 and
    // the loop ends instead of waiting for ever. Reports beyond the 200th are left unread and
    // those values are not checked.
    while (acknowledged.size() < 200 && ::read(pipeEnds[0], &v, sizeof v) == sizeof v) {
        acknowledged.insert(v);
    }
    ::kill(child, SIGKILL);
    // Collects the killed child. Its result is not checked, since it was ended by a signal and has
    // no exit code to expect.
    waitBounded(child, std::chrono::seconds(30));
    ::close(pipeEnds[0]);
    // Fewer than 200 means the child stopped by itself, and the check below would then prove too
    // little.
    ASSERT_EQ(acknowledged.size(), 200u);
    for (const unsigned value : acknowledged) {
        // The same formula as in the child; a change to one has to be made in both.
        const std::u16string name = u"v" + std::u16string(1, char16_t(u'A' + value % 26)) +
                                    std::u16string(value / 26 + 1, u'x');
        std::vector<BYTE> bytes;
        DWORD type = 0;
        ASSERT_EQ(getBytes(printer_, name.c_str(), bytes, type), 0u) << value;
        // All 200 bytes must be there, so a value that was stored only in part fails as well as
        // one that is missing.
        EXPECT_EQ(bytes, std::vector<BYTE>(200, static_cast<BYTE>(value))) << value;
    }
}

class SpoolerStoreOfTheFirstSchema : public corvane::testing::FreshMachineTest {};

TEST_F(SpoolerStoreOfTheFirstSchema, IsTakenUpWithItsPrintersKept) {
    // The script below needs Python's sqlite3 module, so without it the test is skipped and not
    // failed.
    if (std::system("python3 -c 'import sqlite3' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 with sqlite3 is not on this machine";
    }
    // The first schema as a store of that version holds it, one printer in it.
    const std::string script =
        "python3 -c \"import sqlite3,sys; d=sqlite3.connect(sys.argv[1]); d.executescript('"
        "CREATE TABLE meta(name TEXT PRIMARY KEY, value TEXT);"
        "INSERT INTO meta VALUES(\\\"schema-version\\\", \\\"1\\\");"
        "CREATE TABLE printers(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL,"
        " folded TEXT NOT NULL UNIQUE, share TEXT NOT NULL DEFAULT \\\"\\\","
        " port TEXT NOT NULL DEFAULT \\\"\\\", driver TEXT NOT NULL DEFAULT \\\"\\\","
        " comment TEXT NOT NULL DEFAULT \\\"\\\", location TEXT NOT NULL DEFAULT \\\"\\\","
        " sepfile TEXT NOT NULL DEFAULT \\\"\\\", processor TEXT NOT NULL DEFAULT \\\"winprint\\\","
        " datatype TEXT NOT NULL DEFAULT \\\"RAW\\\", parameters TEXT NOT NULL DEFAULT \\\"\\\","
        " attributes INTEGER NOT NULL DEFAULT 0, priority INTEGER NOT NULL DEFAULT 1,"
        " defaultpriority INTEGER NOT NULL DEFAULT 0, starttime INTEGER NOT NULL DEFAULT 0,"
        " untiltime INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE defaultprinters(usersid TEXT PRIMARY KEY, printer INTEGER NOT NULL"
        " REFERENCES printers(id) ON DELETE CASCADE) WITHOUT ROWID;"
        "INSERT INTO printers(name, folded, driver) VALUES(\\\"Old Queue\\\", \\\"OLD QUEUE\\\","
        " \\\"Old Driver\\\");'); d.commit()\" " +
        (machineFolder() / "spooler.db").string();
    // The quotes in the script pass through three readers: the shell strips the backslash from
    // each escaped one, Python keeps them inside its own single quotes, and SQLite takes the
    // quoted words as text. The path at the end becomes sys.argv[1].
    ASSERT_EQ(std::system(script.c_str()), 0);

    // Found through the folded column, which holds OLD QUEUE, so the case given here does not
    // matter.
    HANDLE printer = openQueue(u"old queue");
    ASSERT_NE(printer, nullptr) << GetLastError();
    // One fixed block without a sizing call; it must hold the level 2 record and everything its
    // pointers lead to.
    std::vector<BYTE> block(2048);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(printer, 2, block.data(), 2048, &needed)) << GetLastError();
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    EXPECT_EQ(std::u16string(info->pDriverName), u"Old Driver");
    // The old table has no column for a DEVMODE or a security descriptor, so both have to be
    // supplied for a printer that was stored without them.
    EXPECT_EQ(info->pDevMode->dmSize, sizeof(DEVMODEW));
    EXPECT_NE(info->pSecurityDescriptor, nullptr);
    // The first schema has no table for printer data, so a successful set shows that one was added
    // when the store was taken up.
    EXPECT_EQ(setBytes(printer, u"Value", {1}), 0u);
    ClosePrinter(printer);
}

} // namespace
