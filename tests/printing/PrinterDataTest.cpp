// Printer's printer data: reads that size first and retry while the value
// grows, writes skipped when nothing changes, the string and DWORD helpers,
// the deleters and the queue-name overloads.
#include "platform/spooler/PrinterData.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "printing/Printer.h"
#include "values/ByteBuffer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// The key that store() writes under. Reads that name no key find these values, so those overloads
// work on this key too.
constexpr const char16_t* kKey = u"PrinterDriverData";

// Gives each test a fresh machine with one queue, opened with full access because the tests also
// write and delete values.
class PrinterDataTest : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Office Printer", .driverName = u"Driver"}),
                  0u);
        printer_.CreateAllAccessHandle(u"Office Printer");
        // Must come after the queue is opened, so that the calls made during set-up do not show in
        // the counts the tests check.
        machine::clearSpoolerCallLog();
    }
    // Writes straight through the spooler call, past Printer's check for unchanged values. The
    // write still appears in the call log. The bytes are taken by value because the call wants a
    // pointer to writable data.
    void store(const char16_t* name, std::vector<BYTE> bytes, DWORD type = REG_BINARY) {
        ASSERT_EQ(SetPrinterDataExW(printer_.GetPrinterHandle(false), kKey, name, type,
                                    bytes.data(), static_cast<DWORD>(bytes.size())),
                  0u);
    }
    Printer printer_;
};

TEST_F(PrinterDataTest, ReadsAValueWithItsTypeAndTakesZeroLengthAsMissing) {
    store(u"Value", {1, 2, 3});
    ByteBuffer data;
    DWORD type = 0;
    ASSERT_TRUE(printer_.GetPrinterDataW(u"VALUE", data, type));
    EXPECT_EQ(data, (ByteBuffer{1, 2, 3}));
    EXPECT_EQ(type, REG_BINARY);
    // One call asks for the size and one fetches the bytes.
    EXPECT_EQ(machine::spoolerCallCount("GetPrinterDataExW"), 2u);

    store(u"Empty", {});
    // The buffer still holds three bytes from the read above, so the check for empty shows that a
    // failed read clears it.
    EXPECT_FALSE(printer_.GetPrinterDataW(u"Empty", data, type));
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(printer_.GetPrinterDataString(kKey, u"Empty").IsEmpty());
    EXPECT_FALSE(printer_.GetPrinterDataW(u"Missing", data, type));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing value overwrites the type with this mark, so the type of an earlier read can't be
    // mistaken for its own.
    EXPECT_EQ(type, 0xFFFFFFFFu);
    EXPECT_FALSE(Printer::GetPrinterDataW(INVALID_HANDLE_VALUE, u"Value", data, type));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// A value that grows once takes 3 calls: the size query reports 10, the first fetch finds 20 bytes
// and fails, and the second fetch fits. One that keeps growing is dropped after the size query and
// six fetches, by when it has reached 10 + 6 * 10 = 70 bytes.
TEST_F(PrinterDataTest, AValueThatGrowsIsFetchedAfterARetryAndGivenUpAfterSevenCalls) {
    struct Case {
        const char* what;
        int growths; // reactions that grow the value before a fetch
        bool read;
        std::size_t calls;
    } const cases[] = {
        {"grows once", 1, true, 3},
        {"grows before every call", 1000, false, 7},
    };
    for (const Case& test : cases) {
        store(u"Growing", std::vector<BYTE>(10, 1));
        machine::clearSpoolerCallLog();
        int calls = 0;
        std::size_t size = 10;
        // Runs before each read call. The store() inside makes a different spooler call, so it
        // does not set the reaction off again. The counters are captured by reference and must be
        // declared before it. With one growth, the second call finds the counter at 1 and grows
        // the value, and the third finds it past the limit.
        const machine::ScopedSpoolerReaction grow("GetPrinterDataExW", [&] {
            // The size query sees the value as it is; the fetches after it
            // each find it grown.
            if (calls++ >= 1 && calls <= test.growths + 1) {
                size += 10;
                store(u"Growing", std::vector<BYTE>(size, 2));
            }
        });
        ByteBuffer data;
        DWORD type = 0;
        EXPECT_EQ(printer_.GetPrinterDataW(u"Growing", data, type), test.read) << test.what;
        EXPECT_EQ(machine::spoolerCallCount("GetPrinterDataExW"), test.calls) << test.what;
        if (test.read) {
            EXPECT_EQ(data, ByteBuffer(size, 2)) << test.what;
        } else {
            // After giving up, the caller sees the error of the last fetch, and the buffer has the
            // size but not the contents of the value.
            EXPECT_EQ(GetLastError(), ERROR_MORE_DATA) << test.what;
            EXPECT_EQ(data.size(), size) << "resized to the size last reported";
        }
    }
}

TEST_F(PrinterDataTest, UnchangedWritesAreSkippedAndOtherTypesWritten) {
    std::vector<BYTE> bytes{4, 3, 2, 1};
    ASSERT_TRUE(printer_.SetPrinterDataW(u"Value", REG_BINARY, bytes.data(), 4));
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterDataExW"), 1u);
    // The name differs in case and still finds the stored value, so the comparison of old and new
    // data leads to no second write.
    ASSERT_TRUE(printer_.SetPrinterDataW(u"value", REG_BINARY, bytes.data(), 4));
    EXPECT_EQ(machine::spoolerCallCount("SetPrinterDataExW"), 1u) << "skipped";
    EXPECT_EQ(GetLastError(), 0u);

    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> bytes;
    } const written[] = {
        {"same bytes, another type", REG_DWORD, {4, 3, 2, 1}},
        {"other bytes", REG_DWORD, {4, 3, 2, 0}},
        {"longer", REG_DWORD, {4, 3, 2, 0, 9}},
    };
    std::size_t writes = 1;
    // The order of the rows matters, since each is compared with what the row before it stored:
    // first just the type differs, then one byte, then the length. The row is copied because the
    // setter wants writable bytes.
    for (Case test : written) {
        ASSERT_TRUE(printer_.SetPrinterDataW(u"Value", test.type, test.bytes.data(),
                                             static_cast<DWORD>(test.bytes.size())))
            << test.what;
        EXPECT_EQ(machine::spoolerCallCount("SetPrinterDataExW"), ++writes) << test.what;
        ByteBuffer data;
        DWORD type = 0;
        ASSERT_TRUE(printer_.GetPrinterDataW(u"Value", data, type));
        EXPECT_EQ(type, test.type) << test.what;
        EXPECT_EQ(std::vector<BYTE>(data.begin(), data.end()), test.bytes) << test.what;
    }

    // A refused write reports its status.
    const machine::ScopedThreadIdentity user = machine::ScopedThreadIdentity::asLinuxUser(4242);
    Printer userQueue(u"Office Printer", false);
    EXPECT_FALSE(userQueue.SetPrinterDataW(u"Value", REG_BINARY, bytes.data(), 4));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(PrinterDataTest, StringAndDwordHelpers) {
    EXPECT_TRUE(printer_.SetPrinterDataString(u"Text", CXString(u"Hello")));
    EXPECT_EQ(std::u16string(printer_.GetPrinterDataString(kKey, u"Text")), u"Hello");
    // An empty string is stored as its terminating zero, two bytes long. With no bytes at all it
    // would read back as a missing value.
    ASSERT_TRUE(printer_.SetPrinterDataString(u"EmptyText", CXString()));
    ByteBuffer data;
    DWORD type = 0;
    ASSERT_TRUE(printer_.GetPrinterDataW(u"EmptyText", data, type));
    EXPECT_EQ(data, (ByteBuffer{0, 0}));
    EXPECT_EQ(type, REG_SZ);

    // Strings are stored as little-endian 16-bit units. This one has no terminating zero, so the
    // reader must stop at the end of the data.
    store(u"Unterminated", {u'A', 0, u'B', 0, u'C', 0});
    EXPECT_EQ(std::u16string(printer_.GetPrinterDataString(kKey, u"Unterminated")), u"ABC");
    // Reading stops at the first zero, so a list of strings gives its first entry.
    store(u"Multi", {u'A', 0, 0, 0, u'B', 0, 0, 0, 0, 0}, REG_MULTI_SZ);
    EXPECT_EQ(std::u16string(printer_.GetPrinterDataString(kKey, u"Multi")), u"A");
    // Three bytes are one and a half units. The odd last byte is not dropped but completed with a
    // zero, which gives "B".
    store(u"OddLength", {u'A', 0, u'B'});
    EXPECT_EQ(std::u16string(printer_.GetPrinterDataString(kKey, u"OddLength")), u"AB");

    struct Case {
        std::vector<BYTE> bytes;
        bool read;
    } const dwords[] = {
        {{0x78, 0x56, 0x34, 0x12}, true},
        {{0x78, 0x56}, false},
        {{0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}, false},
    };
    // The size must be exactly four bytes, while the stored type is not looked at: the values are
    // binary and the first is still read. The 7 shows that a refused read leaves the caller's
    // variable alone.
    for (const Case& test : dwords) {
        store(u"Number", test.bytes, REG_BINARY);
        DWORD out = 7;
        EXPECT_EQ(printer_.GetPrinterDataDword(kKey, u"Number", out), test.read)
            << test.bytes.size();
        EXPECT_EQ(out, test.read ? 0x12345678u : 7u) << test.bytes.size();
    }
}

// The overloads that take a queue name open a handle of their own for the one call, so these
// checks cover both the answer and the handle's release.
TEST_F(PrinterDataTest, DeletersAndQueueNameOverloads) {
    std::vector<BYTE> bytes{1};
    EXPECT_TRUE(
        Printer::SetPrinterDataW(u"Office Printer", u"ByName", REG_BINARY, bytes.data(), 1));
    ByteBuffer data;
    DWORD type = 0;
    EXPECT_TRUE(Printer::GetPrinterDataW(u"office printer", u"ByName", data, type));
    EXPECT_FALSE(Printer::GetPrinterDataW(u"No Such Queue", u"ByName", data, type));
    EXPECT_TRUE(Printer::DeletePrinterDataW(u"Office Printer", u"ByName"));
    // The value was just deleted through the other overload, and deleting it again is reported as
    // a failure.
    EXPECT_FALSE(printer_.DeletePrinterDataW(u"ByName"));
    EXPECT_FALSE(printer_.GetPrinterDataW(u"ByName", data, type));

    store(u"Other", {2});
    EXPECT_TRUE(Printer::DeletePrinterDataExW(printer_.GetPrinterHandle(false), kKey, u"OTHER"));
    EXPECT_FALSE(Printer::DeletePrinterDataW(u"No Such Queue", u"Other"));
    // Five calls go by queue name, and two of them name a queue that does not exist. A failed open
    // gives no handle to close, so the counts differ by exactly those two.
    EXPECT_EQ(machine::spoolerCallCount("OpenPrinterW"),
              machine::spoolerCallCount("ClosePrinter") + 2)
        << "every temporary handle is closed (two opens failed)";
}

} // namespace
