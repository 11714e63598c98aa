// The queue name behind a printer handle, and the forward lookup of host names.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/CIPAddress.h"
#include "printing/Printer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class PrinterName : public corvane::testing::FreshMachineTest {};

std::u16string text(const CXString& value) {
    return std::u16string(value, static_cast<std::size_t>(value.GetLength()));
}

TEST_F(PrinterName, ReadsTheQueueNameAndLeavesTheHandleOpen) {
    ASSERT_EQ(win::machine::addLocalPrinter({u"Queue A", u"Driver", u"USB001", 0}), 0u);
    // OpenPrinterW takes a mutable string, hence the local copy. The lower-case spelling shows
    // that the name read later comes from the queue and not from the text used to open it.
    std::u16string asked = u"queue a";
    win::HANDLE handle = nullptr;
    ASSERT_TRUE(win::OpenPrinterW(asked.data(), &handle, nullptr));
    CXString name(u"old");
    EXPECT_TRUE(Printer::GetPrinterName(handle, name));
    EXPECT_EQ(text(name), u"Queue A");
    {
        // Wrapping a raw handle borrows it, so leaving this scope must not close it, or the next
        // lookup would fail.
        const Printer printer(handle);
        CXString viaObject;
        EXPECT_TRUE(printer.GetPrinterName(viaObject));
        EXPECT_EQ(text(viaObject), u"Queue A");
    }
    // The object did not own the handle: it is still open.
    EXPECT_TRUE(Printer::GetPrinterName(handle, name));
    ASSERT_TRUE(win::ClosePrinter(handle));
    // A closed handle fails the lookup and also clears the name left by the earlier success, so
    // old text cannot pass for an answer.
    EXPECT_FALSE(Printer::GetPrinterName(handle, name));
    EXPECT_TRUE(name.IsEmpty());
}

TEST_F(PrinterName, ANullHandleOrAFailingSpoolerEmptiesTheName) {
    CXString name(u"old");
    EXPECT_FALSE(Printer::GetPrinterName(nullptr, name));
    EXPECT_TRUE(name.IsEmpty());

    ASSERT_EQ(win::machine::addLocalPrinter({u"Queue B", u"Driver", u"USB001", 0}), 0u);
    std::u16string asked = u"Queue B";
    win::HANDLE handle = nullptr;
    ASSERT_TRUE(win::OpenPrinterW(asked.data(), &handle, nullptr));
    name = u"old";
    {
        // The handle is valid here, so only the injected GetPrinterW error can make the lookup
        // fail.
        win::machine::ScopedFailure failure("GetPrinterW", win::ERROR_ACCESS_DENIED);
        EXPECT_FALSE(Printer::GetPrinterName(handle, name));
    }
    EXPECT_TRUE(name.IsEmpty());
    win::ClosePrinter(handle);
}

TEST(CIPAddress, ResolvesHostNamesToIPv4Text) {
    // Blank names are turned down without touching the output, whereas a name that is looked up
    // and not found empties it. A caller cannot assume the same output after both failures.
    CXString address(u"untouched");
    EXPECT_FALSE(CIPAddress::ConvertDNSToIPAddress(CXString(u""), address));
    EXPECT_FALSE(CIPAddress::ConvertDNSToIPAddress(CXString(u"   "), address));
    EXPECT_EQ(text(address), u"untouched");

    EXPECT_TRUE(CIPAddress::ConvertDNSToIPAddress(CXString(u"localhost"), address));
    EXPECT_EQ(text(address), u"127.0.0.1");
    EXPECT_TRUE(CIPAddress::ConvertDNSToIPAddress(CXString(u"10.1.2.3"), address));
    EXPECT_EQ(text(address), u"10.1.2.3");

    // The invalid top-level domain is reserved and does not resolve, so this case does not depend
    // on the network.
    EXPECT_FALSE(CIPAddress::ConvertDNSToIPAddress(CXString(u"no-such-host.invalid"), address));
    EXPECT_TRUE(address.IsEmpty());
}

} // namespace
