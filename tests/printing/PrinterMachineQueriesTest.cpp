// The machine-wide printer questions: the calling user's default printer and
// a local printer that runs a built-in Microsoft driver.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Module.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/Printers.h"
#include "printing/Printer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

class PrinterMachineQueries : public corvane::testing::FreshMachineTest {
protected:
    // The braces fill name, driver, port and a final 0 by position. A failed ASSERT returns from
    // this helper only, so the calling test goes on after it.
    static void add(const std::u16string& name, const std::u16string& driver) {
        ASSERT_EQ(machine::addLocalPrinter({name, driver, u"LPT1:", 0}), 0u);
    }
};

// Building from pointer and length keeps an embedded null visible in a comparison instead of
// letting it end the text.
std::u16string text(const CXString& value) {
    return std::u16string(static_cast<const char16_t*>(value),
                          static_cast<std::size_t>(value.GetLength()));
}

TEST_F(PrinterMachineQueries, TheDefaultPrinterNameIsEmptyWithoutADefault) {
    add(u"Office", u"Kelvo V4 Driver");
    EXPECT_TRUE(Printer::GetDefaultPrinterName().IsEmpty());
}

TEST_F(PrinterMachineQueries, TheDefaultPrinterNameIsTheUsersDefault) {
    add(u"Office", u"Kelvo V4 Driver");
    add(u"Meeting Room 4th Floor", u"Kelvo V4 Driver");
    // The default is set in a different case from the queue's name. The expected text shows that
    // the queue's own spelling comes back, not the one passed in.
    ASSERT_TRUE(SetDefaultPrinterW(u"meeting room 4th floor"));
    EXPECT_EQ(text(Printer::GetDefaultPrinterName()), u"Meeting Room 4th Floor");
}

TEST_F(PrinterMachineQueries, EachThreadIdentityHasADefaultPrinterOfItsOwn) {
    add(u"Office", u"Kelvo V4 Driver");
    add(u"PDF", u"Microsoft Print To PDF");
    ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
    {
        // Until the scope ends the thread acts as SYSTEM, which has no default yet although the
        // test's user does. Setting PDF here must leave that user's Office alone.
        const auto system = machine::ScopedThreadIdentity::asSystem();
        EXPECT_TRUE(Printer::GetDefaultPrinterName().IsEmpty());
        ASSERT_TRUE(SetDefaultPrinterW(u"PDF"));
        EXPECT_EQ(text(Printer::GetDefaultPrinterName()), u"PDF");
    }
    EXPECT_EQ(text(Printer::GetDefaultPrinterName()), u"Office");
}

TEST_F(PrinterMachineQueries, AFailingSpoolerGivesAnEmptyDefaultPrinterName) {
    add(u"Office", u"Kelvo V4 Driver");
    ASSERT_TRUE(SetDefaultPrinterW(u"Office"));
    machine::ScopedFailure failure("GetDefaultPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Printer::GetDefaultPrinterName().IsEmpty());
}

TEST_F(PrinterMachineQueries, TheFirstPrinterWithABuiltInDriverInAnyCaseIsFound) {
    add(u"Office", u"Kelvo V4 Driver");
    // Two queues match. This one was added first and its driver name differs only in case, so
    // getting XPS would mean a case-sensitive comparison.
    add(u"Paper Saver", u"MICROSOFT print to pdf");
    add(u"XPS", u"Microsoft XPS Document Writer v4");
    EXPECT_EQ(text(Printer::GetNameOfABuiltInMicrosoftPrinter()), u"Paper Saver");
}

TEST_F(PrinterMachineQueries, TheXpsWriterCountsAsBuiltInToo) {
    add(u"Office", u"Kelvo V4 Driver");
    add(u"XPS", u"Microsoft XPS Document Writer v4");
    EXPECT_EQ(text(Printer::GetNameOfABuiltInMicrosoftPrinter()), u"XPS");
}

TEST_F(PrinterMachineQueries, NoBuiltInPrinterOrAFailedListingGivesEmpty) {
    EXPECT_TRUE(Printer::GetNameOfABuiltInMicrosoftPrinter().IsEmpty()); // no printers
    add(u"Office", u"Kelvo V4 Driver");
    // The driver name has to match as a whole: a known name followed by v2 does not count.
    add(u"Almost", u"Microsoft Print To PDF v2");
    EXPECT_TRUE(Printer::GetNameOfABuiltInMicrosoftPrinter().IsEmpty());
    // Adding a queue that does match leaves the failed listing as the only possible cause of an
    // empty result.
    add(u"PDF", u"Microsoft Print To PDF");
    machine::ScopedFailure failure("EnumPrintersW", ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Printer::GetNameOfABuiltInMicrosoftPrinter().IsEmpty());
}

TEST_F(PrinterMachineQueries, TheSpoolerClientLibraryExportsTheDefaultPrinterFunctionsByNumber) {
    add(u"Office", u"Kelvo V4 Driver");
    const HMODULE winspool = LoadLibraryW(u"winspool.drv");
    ASSERT_NE(winspool, nullptr);
    // GetProcAddress takes an export number in place of a name when the pointer value fits in 16
    // bits. Number 204 sets the default printer and 203 reads it.
    const auto set = procAs<BOOL(LPCWSTR) noexcept>(
        GetProcAddress(winspool, reinterpret_cast<LPCSTR>(std::uintptr_t{204})));
    const auto get = procAs<BOOL(LPWSTR, DWORD*) noexcept>(
        GetProcAddress(winspool, reinterpret_cast<LPCSTR>(std::uintptr_t{203})));
    ASSERT_NE(set, nullptr);
    ASSERT_NE(get, nullptr);
    ASSERT_TRUE(set(u"office"));
    WCHAR name[16] = {};
    // The size counts characters, not bytes, and equals the array's length. Office with its
    // terminator needs 7 of the 16.
    DWORD size = 16;
    ASSERT_TRUE(get(name, &size));
    EXPECT_EQ(std::u16string(name), u"Office");
}

} // namespace
