// The emulated print spooler: listing local printers, each user's default
// printer, the store shared between processes and reopened for a new machine.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterHandles.h"
#include "platform/spooler/Printers.h"

#include "support/BoundedChild.h"
#include "support/DefaultPrinterName.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace win;
using corvane::testing::defaultPrinterName;
using corvane::testing::waitBounded;

// These tests list emulated local printers, set and read a default printer, and check that this
// state is shared between processes but not between machine folders. Printers enter through add,
// and most enumerations go through list, which gathers the result, last error and both counters in
// one Listing. A listing is normally called twice, first for the size and then with a buffer of
// that size. The final part also checks the print execution data, which needs no printer at all.
class SpoolerPrinters : public corvane::testing::FreshMachineTest {
protected:
    static void add(const std::u16string& name, const std::u16string& driver,
                    DWORD attributes = 0) {
        ASSERT_EQ(machine::addLocalPrinter({name, driver, u"USB001", attributes}), 0u);
    }
};

struct Listing {
    BOOL result = FALSE;
    DWORD error = 0;
    DWORD needed = 0;
    DWORD returned = 0;
};

Listing list(DWORD flags, LPWSTR name, DWORD level, BYTE* buffer, DWORD size) {
    Listing listing;
    // The last error is cleared first, so the value kept in the Listing cannot be left over from
    // an earlier call.
    SetLastError(0);
    listing.result =
        EnumPrintersW(flags, name, level, buffer, size, &listing.needed, &listing.returned);
    listing.error = GetLastError();
    return listing;
}

TEST_F(SpoolerPrinters, AMachineWithoutPrintersListsNothingAndNeedsNoBuffer) {
    // With nothing to return, a null buffer of size 0 is large enough, so the call succeeds
    // instead of asking for space.
    const Listing listing = list(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0);
    EXPECT_TRUE(listing.result);
    EXPECT_EQ(listing.needed, 0u);
    EXPECT_EQ(listing.returned, 0u);
}

TEST_F(SpoolerPrinters, ListsLocalPrintersInTheOrderAddedWithTheirTextsInTheBuffer) {
    add(u"Office", u"Kelvo V4 Driver", PRINTER_ATTRIBUTE_QUEUED);
    add(u"PDF", u"Microsoft Print To PDF");
    const Listing sizing = list(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0);
    ASSERT_FALSE(sizing.result);
    ASSERT_EQ(sizing.error, ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(sizing.needed, 2 * sizeof(PRINTER_INFO_2W));
    EXPECT_EQ(sizing.returned, 0u);

    // Storage in 64-bit words gives the records and the device modes 8-byte alignment. The size is
    // rounded up, so 401 bytes would take 51 words, but the call is still told the exact size.
    std::vector<std::uint64_t> words((sizing.needed + 7) / 8);
    auto* bytes = reinterpret_cast<BYTE*>(words.data());
    const Listing listing = list(PRINTER_ENUM_LOCAL, nullptr, 2, bytes, sizing.needed);
    ASSERT_TRUE(listing.result);
    ASSERT_EQ(listing.returned, 2u);
    EXPECT_EQ(listing.needed, sizing.needed);
    const auto* records = reinterpret_cast<const PRINTER_INFO_2W*>(bytes);
    EXPECT_EQ(std::u16string(records[0].pPrinterName), u"Office");
    EXPECT_EQ(std::u16string(records[0].pDriverName), u"Kelvo V4 Driver");
    EXPECT_EQ(std::u16string(records[0].pPortName), u"USB001");
    // The printer was added with the queued flag only; the local flag is supplied by the spooler.
    EXPECT_EQ(records[0].Attributes, PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL);
    EXPECT_EQ(std::u16string(records[1].pPrinterName), u"PDF");
    EXPECT_EQ(std::u16string(records[1].pDriverName), u"Microsoft Print To PDF");
    EXPECT_EQ(records[1].pServerName, nullptr);
    // Each carries its queue's device mode (here the spooler's default one).
    ASSERT_NE(records[1].pDevMode, nullptr);
    EXPECT_EQ(std::u16string(records[1].pDevMode->dmDeviceName), u"PDF");
    // This checks the real address, so it depends on the buffer itself starting on an 8-byte
    // boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(records[1].pDevMode) % 8, 0u);
    // Every text lies after the records and inside the caller's buffer.
    for (const PRINTER_INFO_2W& record : {records[0], records[1]}) {
        for (const WCHAR* text : {record.pPrinterName, record.pDriverName, record.pDatatype}) {
            const auto* at = reinterpret_cast<const BYTE*>(text);
            // The lower bound is the end of both records: a text below it would overlap a record.
            EXPECT_GE(at, bytes + 2 * sizeof(PRINTER_INFO_2W));
            EXPECT_LT(at, bytes + sizing.needed);
        }
    }
}

TEST_F(SpoolerPrinters, ABufferOneByteShortIsRefusedAndLeftUntouched) {
    add(u"Office", u"Kelvo V4 Driver");
    const Listing sizing = list(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0);
    // The buffer has its full size and a known fill, so even a partial write by the refused call
    // would show in the comparison below.
    std::vector<BYTE> buffer(sizing.needed, 0xAB);
    const Listing listing = list(PRINTER_ENUM_LOCAL, nullptr, 2, buffer.data(), sizing.needed - 1);
    EXPECT_FALSE(listing.result);
    EXPECT_EQ(listing.error, ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(listing.needed, sizing.needed);
    EXPECT_EQ(buffer, std::vector<BYTE>(sizing.needed, 0xAB));
}

TEST_F(SpoolerPrinters, RefusesOtherLevelsServersAndFlagsAndMissingCounters) {
    add(u"Office", u"Kelvo V4 Driver");
    std::u16string server = u"\\\\elsewhere";
    // A printer exists and no buffer is given, so a valid request would report an insufficient
    // buffer. The errors expected here therefore show that the arguments are refused before any
    // sizing.
    EXPECT_EQ(list(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0).error, ERROR_INVALID_LEVEL);
    EXPECT_EQ(list(PRINTER_ENUM_NAME, server.data(), 2, nullptr, 0).error, ERROR_INVALID_NAME);
    EXPECT_EQ(list(0x40, nullptr, 2, nullptr, 0).error, ERROR_INVALID_FLAGS);
    DWORD returned = 0;
    // This call bypasses list, which always passes both counters and so cannot leave one out.
    EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, nullptr, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Connections alone are other machines' printers: there are none.
    EXPECT_TRUE(list(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0).result);
}

TEST_F(SpoolerPrinters, PrinterNamesAreUniqueWithoutRegardToCase) {
    add(u"Office", u"Kelvo V4 Driver");
    // The driver and port differ from the first printer's, so the name alone, compared without
    // case, makes this a duplicate.
    EXPECT_EQ(machine::addLocalPrinter({u"OFFICE", u"Other", u"", 0}),
              ERROR_PRINTER_ALREADY_EXISTS);
    // A comma is not allowed in a printer name, and neither is an empty name.
    EXPECT_EQ(machine::addLocalPrinter({u"a,b", u"Other", u"", 0}), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(machine::addLocalPrinter({u"", u"Other", u"", 0}), ERROR_INVALID_PRINTER_NAME);
    // The insufficient buffer error means there is still something to list, so the refused
    // additions did not remove the first printer.
    EXPECT_EQ(list(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0).error, ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(SpoolerPrinters, AnInjectedFailureReachesTheCaller) {
    // The machine has no printers here, a case that otherwise succeeds, so the error can only come
    // from the injection.
    machine::ScopedFailure failure("EnumPrintersW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(list(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0).error, ERROR_ACCESS_DENIED);
}

TEST_F(SpoolerPrinters, AUserWithoutADefaultPrinterIsToldFileNotFound) {
    add(u"Office", u"Kelvo V4 Driver");
    // Ten characters would hold the name of the one printer, so the failure is about the missing
    // default and not about space. Adding a printer does not make it the default.
    DWORD size = 10;
    WCHAR buffer[10] = {u'x'};
    EXPECT_FALSE(GetDefaultPrinterW(buffer, &size));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(GetDefaultPrinterW(buffer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(SpoolerPrinters, TheDefaultPrinterIsSizedThenReadInItsStoredCase) {
    add(u"Office", u"Kelvo V4 Driver");
    add(u"PDF", u"Microsoft Print To PDF");
    ASSERT_TRUE(SetDefaultPrinterW(u"pdf"));
    // Sizes are counted in characters, terminator included. Three would hold the letters of PDF
    // but not its terminator, so the call fails and reports 4.
    DWORD size = 3;
    WCHAR small[3] = {};
    EXPECT_FALSE(GetDefaultPrinterW(small, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(size, 4u);
    // The default was set as "pdf", but the name comes back as the printer was added.
    EXPECT_EQ(defaultPrinterName(), u"PDF");
}

TEST_F(SpoolerPrinters, AnUnknownPrinterCannotBecomeTheDefault) {
    add(u"Office", u"Kelvo V4 Driver");
    EXPECT_FALSE(SetDefaultPrinterW(u"Nowhere"));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(defaultPrinterName(), u"<none>");
}

TEST_F(SpoolerPrinters, AnEmptyNameMakesTheFirstPrinterDefaultOnlyWhenNoneIsSet) {
    EXPECT_TRUE(SetDefaultPrinterW(nullptr)); // no printers: nothing to choose
    EXPECT_EQ(defaultPrinterName(), u"<none>");
    add(u"Office", u"Kelvo V4 Driver");
    add(u"PDF", u"Microsoft Print To PDF");
    // An empty string and a null pointer ask for the same thing: choose a printer if no default is
    // set. Office wins because it was added first.
    ASSERT_TRUE(SetDefaultPrinterW(u""));
    EXPECT_EQ(defaultPrinterName(), u"Office");
    ASSERT_TRUE(SetDefaultPrinterW(u"PDF"));
    // A default now exists, so this call succeeds without changing it; choosing again would have
    // given Office.
    ASSERT_TRUE(SetDefaultPrinterW(nullptr));
    EXPECT_EQ(defaultPrinterName(), u"PDF");
}

TEST_F(SpoolerPrinters, TwoProcessesSeeEachOthersDefaultPrinter) {
    add(u"Office", u"Kelvo V4 Driver");
    add(u"PDF", u"Microsoft Print To PDF");
    ASSERT_TRUE(SetDefaultPrinterW(u"Office")); // the parent's connection is open
    // The two pipes make the processes take turns, one byte per turn. Without them the reads of
    // the default printer would race with the changes made by the other side.
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char go = 0;
        // The child first sees the parent's choice, then replaces it. Each later step runs only if
        // the earlier ones held, and the combined result becomes the exit status.
        bool ok = defaultPrinterName() == u"Office" && SetDefaultPrinterW(u"PDF");
        // The byte written tells the parent that PDF is set; the read then blocks until the parent
        // has set Office again.
        ok = ok && ::write(toParent[1], "c", 1) == 1 && ::read(toChild[0], &go, 1) == 1;
        ok = ok && defaultPrinterName() == u"Office";
        ::_exit(ok ? 0 : 1);
    }
    char changed = 0;
    // This read waits for the child's change, so the check that follows cannot run too early.
    ASSERT_EQ(::read(toParent[0], &changed, 1), 1);
    EXPECT_EQ(defaultPrinterName(), u"PDF");
    ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
    ASSERT_EQ(::write(toChild[1], "p", 1), 1);
    // The wait is limited to 30 seconds, and 0 is the status the child gives when all its checks
    // held.
    EXPECT_EQ(waitBounded(child, std::chrono::seconds(30)), 0);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) {
        ::close(fd);
    }
}

TEST_F(SpoolerPrinters, ANewMachineFolderHasAStoreOfItsOwn) {
    add(u"Office", u"Kelvo V4 Driver");
    ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
    {
        // While this folder is in force, both the printer list and the default must come up empty,
        // although Office was added and made the default just before.
        corvane::testing::ScopedMachineFolder other;
        EXPECT_TRUE(list(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0).result);
        EXPECT_EQ(defaultPrinterName(), u"<none>");
    }
}

TEST(PrintExecutionData, IsKnownOnlyWhenNamedForTheProcess) {
    // The 77 is a marker: it must survive the failed call, which shows that the structure is not
    // written when there is no data.
    PRINT_EXECUTION_DATA data{PRINT_EXECUTION_CONTEXT_WOW64, 77};
    // This test has no machine fixture, so it clears the data at the start, and again at the end
    // so that later tests do not inherit it.
    machine::clearPrintExecutionData();
    EXPECT_FALSE(GetPrintExecutionData(&data));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    EXPECT_EQ(data.clientAppPID, 77u);
    machine::setPrintExecutionData(PRINT_EXECUTION_CONTEXT_FILTER_PIPELINE, 4321);
    ASSERT_TRUE(GetPrintExecutionData(&data));
    EXPECT_EQ(data.context, PRINT_EXECUTION_CONTEXT_FILTER_PIPELINE);
    EXPECT_EQ(data.clientAppPID, 4321u);
    EXPECT_FALSE(GetPrintExecutionData(nullptr));
    machine::clearPrintExecutionData();
}

TEST_F(SpoolerPrinters, ListsLocalPrintersAtLevelFourWithoutAServer) {
    add(u"Office", u"Kelvo V4 Driver", PRINTER_ATTRIBUTE_SHARED);
    add(u"Lab", u"Other");
    // Asking for connections as well adds no records: the count below is still the two local
    // printers.
    const Listing sizing =
        list(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, nullptr, 0);
    EXPECT_EQ(sizing.error, ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(sizing.needed);
    const Listing listing = list(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4,
                                 buffer.data(), sizing.needed);
    ASSERT_TRUE(listing.result);
    ASSERT_EQ(listing.returned, 2u);
    const auto* records = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    EXPECT_EQ(std::u16string(records[0].pPrinterName), u"Office");
    EXPECT_EQ(records[0].pServerName, nullptr);
    // As at level 2, the local flag is added to the attributes given for the printer.
    EXPECT_EQ(records[0].Attributes, PRINTER_ATTRIBUTE_SHARED | PRINTER_ATTRIBUTE_LOCAL);
    EXPECT_EQ(std::u16string(records[1].pPrinterName), u"Lab");
}

} // namespace
