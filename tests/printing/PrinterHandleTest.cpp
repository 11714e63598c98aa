// Printer's queue handle: the opens and their failures, greatest access,
// ownership moving in and out, and copies of an owning object.
#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/Printer.h"

#include "support/CaptureException.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace win;
using corvane::testing::captureException;

constexpr std::uint32_t kStandardUser = 4242;

// Whether a handle is still open: the spooler knows it.
bool isOpen(HANDLE printer) {
    DWORD needed = 0;
    // A zero-sized level 4 query cannot succeed, so the last error is the answer: a live handle
    // gets as far as the size check and reports ERROR_INSUFFICIENT_BUFFER, while a closed one
    // fails with another error. That is why the call's own result is not looked at.
    GetPrinterW(printer, 4, nullptr, 0, &needed);
    return GetLastError() == ERROR_INSUFFICIENT_BUFFER;
}

// Whether a handle may administer its queue.
bool administers(HANDLE printer) {
    BYTE byte = 1;
    // Type 3 is REG_BINARY. Storing printer data needs administer access, and the call returns the
    // error code itself, so 0 means the right was there. A successful probe leaves its one-byte
    // value on the queue.
    return SetPrinterDataExW(printer, u"PrinterDriverData", u"Probe", 3, &byte, 1) == 0;
}

class PrinterHandle : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Office Printer", .driverName = u"Driver"}),
                  0u);
        // The descriptor's single entry grants full printer access (0xF000C) to the SYSTEM
        // account, so an open under the test's own identity is denied. GreatestAccessAllowed
        // relies on this queue for a real refusal.
        ASSERT_EQ(
            machine::addLocalPrinter(
                {.name = u"Locked", .driverName = u"Driver", .security = u"D:(A;;0xF000C;;;SY)"}),
            0u);
    }
};

TEST_F(PrinterHandle, DefaultAndBorrowedHandlesAreNotOwned) {
    Printer none;
    EXPECT_FALSE(none.IsValidHandle());
    EXPECT_EQ(none.GetPrinterHandle(true), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none.ClosePrinterHandleIfOwned());

    // The cast selects the handle constructor rather than the queue-name one. A null handle reads
    // back as INVALID_HANDLE_VALUE, so callers have one value to compare with.
    Printer null(static_cast<HANDLE>(nullptr));
    EXPECT_EQ(null.GetPrinterHandle(true), INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Printer::IsValidHandle(nullptr));
    EXPECT_FALSE(Printer::IsValidHandle(INVALID_HANDLE_VALUE));

    Printer owner(u"Office Printer", false);
    // Passing false only looks at the handle, and owner still has to close it. Passing true would
    // give up ownership, as OwnershipMovesOutAndIn shows.
    const HANDLE handle = owner.GetPrinterHandle(false);
    {
        // The inner scope makes the borrower's destructor run before the check that follows, which
        // therefore covers both the explicit close and the destruction.
        Printer borrowed(handle);
        EXPECT_FALSE(borrowed.ClosePrinterHandleIfOwned());
    }
    EXPECT_TRUE(isOpen(handle));
}

TEST_F(PrinterHandle, OpensReplaceAndCloseWhatTheObjectOwned) {
    // The second argument asks for full access. The queue is registered as Office Printer, so this
    // open also shows that case is ignored.
    Printer printer(u"office printer", true);
    const HANDLE first = printer.GetPrinterHandle(false);
    EXPECT_TRUE(administers(first));
    const HANDLE second = printer.CreateHandle(u"Office Printer");
    EXPECT_NE(second, first);
    EXPECT_FALSE(isOpen(first)) << "the owned handle is closed by the next open";
    EXPECT_FALSE(administers(second)) << "default access";

    // A failed open keeps what the object had; Try... does not raise.
    EXPECT_EQ(printer.TryToCreateHandle(u"No Such Queue"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(printer.GetPrinterHandle(false), second);
    EXPECT_TRUE(printer.ClosePrinterHandleIfOwned());
    EXPECT_FALSE(isOpen(second));
    EXPECT_FALSE(printer.IsValidHandle());
}

TEST_F(PrinterHandle, FailedOpensRaiseWithTheQueueAndTheError) {
    struct Case {
        const char16_t* queue;
        const char* expected;
    } const cases[] = {
        {nullptr, "Printer::CreateHandle(LPCTSTR NULL, PRINTER_DEFAULTS*): OpenPrinter API failed "
                  "with Windows error "},
        {u"No Such Queue", "Printer::CreateHandle(LPCTSTR No Such Queue, PRINTER_DEFAULTS*): "
                           "OpenPrinter API failed with Windows error "},
    };
    for (const Case& test : cases) {
        Printer printer;
        const auto caught =
            captureException<CPExceptionPrinterFailure>([&] { printer.CreateHandle(test.queue); });
        ASSERT_TRUE(caught);
        const std::string message = caught->getExceptionMessage();
        // Searching backwards from position 0 can match only a prefix. The rest of the message is
        // checked just for the error code, where 1801 and 0x709 are the same number in decimal and
        // hex.
        EXPECT_EQ(message.rfind(test.expected, 0), 0u) << message;
        EXPECT_NE(message.find("(1801/0x709)!"), std::string::npos) << message;
        EXPECT_EQ(caught->getLastErrorValue(), ERROR_INVALID_PRINTER_NAME);
        EXPECT_FALSE(printer.IsValidHandle());
    }
}

TEST_F(PrinterHandle, CreateHandleFromAnotherHandle) {
    Printer printer(u"Office Printer", false);
    const HANDLE owned = printer.GetPrinterHandle(false);
    // An open closes the handle the object owned before, so a handle that is both source and owned
    // is refused. The refusal must also leave that handle open.
    const auto refused =
        captureException<CPExceptionPrinterFailure>([&] { printer.CreateHandle(owned, nullptr); });
    ASSERT_TRUE(refused);
    EXPECT_STREQ(refused->getExceptionMessage(),
                 "Printer::CreateHandle(HANDLE, PRINTER_DEFAULTS*): Called with "
                 "the handle already owned by this printer object. Failed!");
    EXPECT_TRUE(isOpen(owned));

    // Held without owning it: a second handle to the same queue, owned.
    Printer borrower(owned);
    // The borrower does not own this handle, so the same kind of call is accepted here. The new
    // handle belongs to borrower, and the old one stays with printer.
    const HANDLE second = borrower.CreateAllAccessHandle(owned);
    EXPECT_NE(second, owned);
    EXPECT_TRUE(administers(second));
    CXString name;
    EXPECT_TRUE(Printer::GetPrinterName(second, name));
    EXPECT_EQ(std::u16string(name), u"Office Printer");
    EXPECT_TRUE(isOpen(owned));

    // Opening and closing leaves a handle value the spooler no longer knows, so no queue name can
    // be read from it. The expected message then names neither a queue nor a Windows error.
    HANDLE stale = nullptr;
    std::u16string queue = u"Office Printer";
    ASSERT_TRUE(OpenPrinterW(queue.data(), &stale, nullptr));
    ClosePrinter(stale);
    const auto unnamed =
        captureException<CPExceptionPrinterFailure>([&] { borrower.CreateHandle(stale, nullptr); });
    ASSERT_TRUE(unnamed);
    EXPECT_STREQ(unnamed->getExceptionMessage(),
                 "Printer::CreateHandle(HANDLE, PRINTER_DEFAULTS*): failed!");
}

TEST_F(PrinterHandle, GreatestAccessAllowed) {
    {
        const machine::ScopedThreadIdentity user =
            machine::ScopedThreadIdentity::asLinuxUser(kStandardUser);
        // Declared after the identity, so it is destroyed while the standard user is still in
        // force. Full access is tried first and default access second, and this user gets the
        // second.
        Printer printer;
        const HANDLE handle = printer.CreateGreatestAccessHandleAllowed(u"Office Printer");
        EXPECT_TRUE(isOpen(handle));
        EXPECT_FALSE(administers(handle)) << "the default access, the full one refused";
        EXPECT_TRUE(printer.ClosePrinterHandleIfOwned());
    }
    Printer admin;
    EXPECT_TRUE(administers(admin.CreateGreatestAccessHandleAllowed(u"Office Printer")));

    // Both refused: the text of the second open's error.
    Printer locked;
    // The injected error 8 hits the first open, the one for full access. The second open runs for
    // real and the queue's descriptor denies it with error 5. Expecting 5 in both the text and the
    // stored value shows that the later error is the one reported.
    machine::failNextCalls("OpenPrinterW", ERROR_NOT_ENOUGH_MEMORY);
    const auto caught = captureException<CPExceptionPrinterFailure>(
        [&] { locked.CreateGreatestAccessHandleAllowed(u"Locked"); });
    ASSERT_TRUE(caught);
    const std::string message = caught->getExceptionMessage();
    EXPECT_EQ(message.rfind("Printer::CreateGreatestAccessHandleAllowed(Locked): OpenPrinter API "
                            "failed with Windows error ",
                            0),
              0u)
        << message;
    EXPECT_NE(message.find("(5/0x5)!"), std::string::npos) << message;
    EXPECT_EQ(caught->getLastErrorValue(), ERROR_ACCESS_DENIED);
}

TEST_F(PrinterHandle, OwnershipMovesOutAndIn) {
    Printer printer(u"Office Printer", false);
    const HANDLE handle = printer.GetPrinterHandle(true);
    EXPECT_FALSE(printer.ClosePrinterHandleIfOwned());
    {
        Printer taker;
        taker.SetPrinterHandle(handle, true);
        // The same handle handed back keeps it open.
        taker.SetPrinterHandle(handle, true);
        EXPECT_TRUE(isOpen(handle));
    }
    EXPECT_FALSE(isOpen(handle)) << "closed by the object that took it";

    Printer keeper(u"Office Printer", false);
    const HANDLE kept = keeper.GetPrinterHandle(false);
    keeper.SetPrinterHandle(kept, false); // handed over, not closed
    EXPECT_TRUE(isOpen(kept));
    // Replacing an owned handle closes it, so the handle surviving this call proves that the
    // previous call dropped ownership. The test then has to close it itself.
    keeper.SetPrinterHandle(nullptr, false);
    EXPECT_TRUE(isOpen(kept)) << "no longer owned";
    EXPECT_TRUE(ClosePrinter(kept));
}

TEST_F(PrinterHandle, CopiesOfAnOwnerCloseTheHandleOnceByTheLastHolder) {
    HANDLE handle = nullptr;
    {
        Printer copy;
        {
            Printer owner(u"Office Printer", false);
            handle = owner.GetPrinterHandle(false);
            // Assignment and copy construction share ownership of one handle instead of opening
            // another. Leaving the inner scope destroys owner and second, after which copy alone
            // keeps the handle open.
            copy = owner;
            const Printer second(owner);
            EXPECT_TRUE(isOpen(handle));
        }
        EXPECT_TRUE(isOpen(handle)) << "the copy still holds it";
        // Another holder's close only lets go of its share.
        Printer third(copy);
        EXPECT_TRUE(third.ClosePrinterHandleIfOwned());
        EXPECT_TRUE(isOpen(handle));
        // The other holders are destroyed or have let go, so this is the last share and the real
        // close happens here.
        EXPECT_TRUE(copy.ClosePrinterHandleIfOwned());
        EXPECT_FALSE(isOpen(handle));
        EXPECT_FALSE(copy.IsValidHandle());
    }
    // A baseline taken after the closes made so far, so that the later comparison covers only the
    // scope in between.
    const std::size_t closes = machine::spoolerCallCount("ClosePrinter");
    {
        Printer owner(u"Office Printer", false);
        const Printer copy(owner);
        Printer released(owner);
        // Ownership is given up for the whole group of sharers, not just for this object: three
        // destructors run at the end of the scope and none calls ClosePrinter. Whoever took the
        // handle must close it.
        handle = released.GetPrinterHandle(true); // nobody closes it now
    }
    EXPECT_EQ(machine::spoolerCallCount("ClosePrinter"), closes);
    EXPECT_TRUE(ClosePrinter(handle));
}

} // namespace
