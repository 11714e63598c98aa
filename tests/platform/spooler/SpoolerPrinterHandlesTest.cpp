// Printer handles of the emulated spooler: opening by name, level-4 records
// and the buffer protocol, stale handles.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// These tests open an emulated printer by name, read its level-4 record through the handle and
// close it again. The fixture adds one local printer before each test, and its open helper
// supplies the handle that the other calls take. The buffer protocol is walked in order: a sizing
// call without a buffer, a call one byte short, then the full read. The rest covers unknown names,
// closed handles and failures injected by function name.
class SpoolerPrinterHandles : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({u"Office Printer", u"Some Driver", u"USB001", 0}), 0u);
    }
    static HANDLE open(std::u16string name) {
        HANDLE printer = nullptr;
        // A failed open is recorded but does not stop the test, so the caller can go on with a
        // null handle.
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
        return printer;
    }
};

TEST_F(SpoolerPrinterHandles, OpensWithoutRegardToCaseAndAnswersLevelFour) {
    HANDLE printer = open(u"OFFICE printer");
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(printer, 4, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // The text size includes the terminator: 14 characters plus one make 15 units, or 30 bytes
    // after the record.
    ASSERT_EQ(needed, sizeof(PRINTER_INFO_4W) + sizeof(u"Office Printer"));
    std::vector<BYTE> block(needed);
    // The read below takes its size from needed, so this refusal must leave the full size there.
    EXPECT_FALSE(GetPrinterW(printer, 4, block.data(), needed - 1, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_TRUE(GetPrinterW(printer, 4, block.data(), needed, &needed));
    const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
    EXPECT_EQ(std::u16string(info->pPrinterName), u"Office Printer");
    EXPECT_EQ(info->pServerName, nullptr);
    EXPECT_EQ(info->Attributes & PRINTER_ATTRIBUTE_LOCAL, PRINTER_ATTRIBUTE_LOCAL);
    EXPECT_FALSE(GetPrinterW(printer, 3, block.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerPrinterHandles, RefusesUnknownNamesAndStaleHandles) {
    // A non-null start value shows that the failed open itself clears the handle.
    HANDLE printer = reinterpret_cast<HANDLE>(1);
    std::u16string unknown = u"No Such Printer";
    EXPECT_FALSE(OpenPrinterW(unknown.data(), &printer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);
    EXPECT_EQ(printer, nullptr);
    EXPECT_FALSE(OpenPrinterW(nullptr, &printer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PRINTER_NAME);

    printer = open(u"Office Printer");
    ASSERT_TRUE(ClosePrinter(printer));
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(printer, 4, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ClosePrinter(printer));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(SpoolerPrinterHandles, InjectedFailuresAreReported) {
    std::u16string name = u"Office Printer";
    HANDLE printer = nullptr;
    {
        // The injection ends with this block, which lets the open after it succeed.
        machine::ScopedFailure failure("OpenPrinterW", ERROR_ACCESS_DENIED);
        EXPECT_FALSE(OpenPrinterW(name.data(), &printer, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    printer = open(name);
    machine::ScopedFailure failure("GetPrinterW", ERROR_ACCESS_DENIED);
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(printer, 4, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ClosePrinter(printer);
}

} // namespace
