// Printer's queue facts: blocks of any level by the size protocol, level 5
// rebuilt from level 2, driver names, and changes through SetPrinterInfo.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterHandles.h"
#include "printing/Printer.h"
#include "values/ByteBuffer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace win;

// One local queue with an all-access handle, which the tests need because some of them change the
// queue.
class PrinterQueueFacts : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Office Printer",
                                            .driverName = u"Some Driver",
                                            .portName = u"USB001",
                                            .attributes = PRINTER_ATTRIBUTE_QUEUED}),
                  0u);
        printer_.CreateAllAccessHandle(u"Office Printer");
        // Setting up the queue and its handle may leave entries in the call log. Clearing it last
        // lets the tests compare exact counts of their own calls.
        machine::clearSpoolerCallLog();
    }
    Printer printer_;
};

// The single injected failure hits the size query for level 5, and the answer is then built from a
// level-2 read. ERROR_INVALID_LEVEL at level 5 is the one combination that takes this way: the
// same error at level 4, or access denied at level 5, gives false.
TEST_F(PrinterQueueFacts, LevelFiveRejectedIsRebuiltFromLevelTwo) {
    machine::failNextCalls("GetPrinterW", ERROR_INVALID_LEVEL);
    ByteBuffer block;
    ASSERT_TRUE(printer_.GetPrinterInfo(5, block));
    // The rejected level must not leave its error behind once the call as a whole has succeeded.
    EXPECT_EQ(GetLastError(), 0u);
    ByteBuffer level2;
    ASSERT_TRUE(printer_.GetPrinterInfo(2, level2));
    EXPECT_EQ(block.size(), level2.size()) << "the block keeps its level-2 size";
    PRINTER_INFO_5W info{};
    // Only the structure at the front is copied. Its string pointers are copied as addresses, so
    // the block has to stay alive and unchanged while they are read.
    std::memcpy(&info, block.data(), sizeof info);
    EXPECT_EQ(std::u16string(info.pPrinterName), u"Office Printer");
    EXPECT_EQ(std::u16string(info.pPortName), u"USB001");
    EXPECT_EQ(info.Attributes, PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL);
    // Level 2 has no time-out fields, so the rebuilt structure carries zeros. The later non-zero
    // value is how the test tells a direct answer from a rebuilt one.
    EXPECT_EQ(info.DeviceNotSelectedTimeout, 0u);
    EXPECT_EQ(info.TransmissionRetryTimeout, 0u);

    // Answered by the spooler itself, the time-outs are its own.
    ASSERT_TRUE(printer_.GetPrinterInfo(5, block));
    std::memcpy(&info, block.data(), sizeof info);
    EXPECT_NE(info.TransmissionRetryTimeout, 0u);

    // Any other failure of the size query is a false result.
    machine::failNextCalls("GetPrinterW", ERROR_INVALID_LEVEL);
    EXPECT_FALSE(printer_.GetPrinterInfo(4, block));
    machine::failNextCalls("GetPrinterW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(printer_.GetPrinterInfo(5, block));
}

// The first GetPrinterW call asks for the size and the second fetches. Renaming the queue during
// the second makes the queried size too small, so a third call is needed. The expected count of 3
// covers just these; the reads made inside the reaction are not part of it.
TEST_F(PrinterQueueFacts, ABlockThatGrowsBetweenQueryAndFetchIsFetchedOnceMore) {
    // Declared before the reaction, which holds it by reference, so it is destroyed after it.
    int calls = 0;
    const machine::ScopedSpoolerReaction rename("GetPrinterW", [&] {
        // Testing for exactly 2 makes the rename happen once; the third call has to find the queue
        // unchanged to succeed.
        if (++calls == 2) {
            ByteBuffer level2;
            ASSERT_TRUE(Printer::GetPrinterInfo(printer_.GetPrinterHandle(false), 2, level2,
                                                Printer::NO_FAILURE_EXPECTED));
            auto* info = reinterpret_cast<PRINTER_INFO_2W*>(level2.data());
            std::u16string longer = u"Office Printer With A Much Longer Name";
            // The rest of the level-2 block goes back as it was read, with only the name pointer
            // replaced. The string it points to must live until SetPrinterW returns.
            info->pPrinterName = longer.data();
            ASSERT_TRUE(SetPrinterW(printer_.GetPrinterHandle(false), 2, level2.data(), 0));
        }
    });
    CXString name;
    EXPECT_TRUE(printer_.GetPrinterName(name));
    EXPECT_EQ(std::u16string(name), u"Office Printer With A Much Longer Name");
    EXPECT_EQ(machine::spoolerCallCount("GetPrinterW"), 3u);
}

TEST_F(PrinterQueueFacts, NamesAndDriverNamesOfHandlesAndQueues) {
    CXString driver(u"old");
    EXPECT_TRUE(printer_.GetPrintDriverName(driver));
    EXPECT_EQ(std::u16string(driver), u"Some Driver");
    // The driver name still holds "Some Driver" from the successful call, so the empty text
    // afterwards shows that failure clears it.
    EXPECT_FALSE(Printer::GetPrintDriverName(INVALID_HANDLE_VALUE, driver));
    EXPECT_TRUE(driver.IsEmpty());
    // The two calls are the size query and the fetch of the first driver-name read.
    EXPECT_EQ(machine::spoolerCallCount(), 2u) << "no spooler call for an invalid handle";

    ByteBuffer block;
    // Queue names are matched without regard to case: the queue was added as "Office Printer".
    EXPECT_TRUE(Printer::GetPrinterInfo(u"office printer", 4, block));
    EXPECT_FALSE(Printer::GetPrinterInfo(u"No Such Queue", 4, block));
    EXPECT_FALSE(Printer::GetPrinterInfo(static_cast<const WCHAR*>(nullptr), 4, block));
    // The successful lookup by name has to close what it opened. The missing queue and the null
    // name account for the two opens without a close.
    EXPECT_EQ(machine::spoolerCallCount("OpenPrinterW"),
              machine::spoolerCallCount("ClosePrinter") + 2)
        << "the temporary handle is closed";
}

// Both forms write the same level-8 block. It holds only a pointer to the device mode, so changing
// dmCopies in the local structure changes what the next call sends.
TEST_F(PrinterQueueFacts, SetPrinterInfoByHandleAndByQueueName) {
    DEVMODEW dummy{};
    dummy.dmSpecVersion = 0x0401;
    dummy.dmSize = sizeof dummy;
    dummy.dmCopies = 7;
    PRINTER_INFO_8W info{&dummy};
    auto* block = reinterpret_cast<BYTE*>(&info);
    EXPECT_TRUE(printer_.SetPrinterInfo(8, block, 0));
    EXPECT_FALSE(Printer::SetPrinterInfo(INVALID_HANDLE_VALUE, 8, block, 0));
    EXPECT_FALSE(Printer::SetPrinterInfo(u"No Such Queue", 8, block, 0));
    // A value other than the first 7 lets the final read show that the call by queue name really
    // wrote.
    dummy.dmCopies = 9;
    EXPECT_TRUE(Printer::SetPrinterInfo(u"Office Printer", 8, block, 0));
    {
        // The identity lasts until the end of the braces, so the read that follows runs as the
        // original user again.
        const machine::ScopedThreadIdentity user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        EXPECT_FALSE(Printer::SetPrinterInfo(u"Office Printer", 8, block, 0))
            << "opened with all access, which a standard user is refused";
    }
    ByteBuffer level8;
    ASSERT_TRUE(printer_.GetPrinterInfo(8, level8));
    EXPECT_EQ(reinterpret_cast<const PRINTER_INFO_8W*>(level8.data())->pDevMode->dmCopies, 9);
}

} // namespace
