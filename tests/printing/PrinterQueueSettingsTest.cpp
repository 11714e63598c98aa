// Printer's queue settings and machine-wide lists: separator page, the V4
// identity in printer data, the global default device mode, and
// EnumeratePrinters.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "printing/Printer.h"
#include "values/ByteBuffer.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;

// The buffer is the public structure followed by the private bytes, and dmDriverExtra must state
// their number. For 40 that makes 220 + 40 = 260 bytes. The copy overwrites only the first 220, so
// the private part keeps its 0x11 filling.
std::vector<BYTE> devModeWithPrivateBytes(WORD privateBytes) {
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + privateBytes, 0x11);
    DEVMODEW devMode{};
    devMode.dmSpecVersion = 0x0401;
    devMode.dmSize = sizeof(DEVMODEW);
    devMode.dmDriverExtra = privateBytes;
    std::memcpy(bytes.data(), &devMode, sizeof devMode);
    return bytes;
}

class PrinterQueueSettings : public corvane::testing::FreshMachineTest {};

// The answer depends on the separator file set on the queue; a Printer without a queue gives
// false.
TEST_F(PrinterQueueSettings, SeparatorPage) {
    ASSERT_EQ(machine::addLocalPrinter({.name = u"With Page", .sepFile = u"sysprint.sep"}), 0u);
    ASSERT_EQ(machine::addLocalPrinter({.name = u"Without Page"}), 0u);
    EXPECT_TRUE(Printer(u"With Page", false).IsMSSeparatorPageSelected());
    EXPECT_FALSE(Printer(u"Without Page", false).IsMSSeparatorPageSelected());
    EXPECT_FALSE(Printer().IsMSSeparatorPageSelected());
}

TEST_F(PrinterQueueSettings, V4IdentityFromPrinterData) {
    ASSERT_EQ(machine::addLocalPrinter({.name = u"V4 Queue"}), 0u);
    Printer queue(u"V4 Queue", true);
    const HANDLE handle = queue.GetPrinterHandle(false);
    // Before the value is written, a valid handle gives an empty name, the same result as an
    // invalid handle gives below.
    EXPECT_TRUE(Printer::GetV4GuidPrinterNameByReverseEngineering(handle).IsEmpty());
    const std::u16string guid = u"{0F4130DD-19C7-7AB6-99A1-980F03B2EE4E}";
    // The size is in bytes with the zero included: 38 units and one more make 78 bytes. The cast
    // only satisfies the non-const parameter.
    ASSERT_EQ(SetPrinterDataExW(handle, u"PrinterDriverData", u"V4_GUID_Printer_Name", REG_SZ,
                                reinterpret_cast<LPBYTE>(const_cast<char16_t*>(guid.c_str())),
                                static_cast<DWORD>((guid.size() + 1) * 2)),
              0u);
    EXPECT_EQ(std::u16string(Printer::GetV4GuidPrinterNameByReverseEngineering(handle)), guid);
    EXPECT_TRUE(queue.IsValidHandle()) << "the caller's handle stays open";
    EXPECT_TRUE(Printer::GetV4GuidPrinterNameByReverseEngineering(INVALID_HANDLE_VALUE).IsEmpty());
}

// The size is that of the whole level-8 block: the structure, 220 bytes of public device mode and
// any private bytes, so 40 more for "Oem" than for "Plain". Setting the dummy mode drops the
// private bytes, which turns the OEM answer to false.
TEST_F(PrinterQueueSettings, SystemDefaultDeviceMode) {
    ASSERT_EQ(machine::addLocalPrinter({.name = u"Oem", .devMode = devModeWithPrivateBytes(40)}),
              0u);
    ASSERT_EQ(machine::addLocalPrinter({.name = u"Plain"}), 0u);
    Printer oem(u"Oem", true);
    EXPECT_TRUE(oem.IsOemDmPresentInSystemDefaultDevmode());
    EXPECT_EQ(oem.GetSizeOfSystemDefaultDevmode(), sizeof(PRINTER_INFO_8W) + 220u + 40u);
    // Opened with false where "Oem" was opened with true. The later attempt to set the dummy mode
    // relies on this handle lacking the right to administer the queue.
    Printer plain(u"Plain", false);
    EXPECT_FALSE(plain.IsOemDmPresentInSystemDefaultDevmode());
    EXPECT_EQ(plain.GetSizeOfSystemDefaultDevmode(), sizeof(PRINTER_INFO_8W) + 220u);
    EXPECT_EQ(Printer().GetSizeOfSystemDefaultDevmode(), 0u);

    EXPECT_TRUE(Printer::SetDummySystemDefaultDevmode(oem.GetPrinterHandle(false)));
    EXPECT_FALSE(oem.IsOemDmPresentInSystemDefaultDevmode());
    ByteBuffer block;
    ASSERT_TRUE(oem.GetPrinterInfo(8, block));
    // Points into the block's own data, so the block must not be refilled or destroyed while the
    // fields are checked.
    const DEVMODEW* dummy = reinterpret_cast<const PRINTER_INFO_8W*>(block.data())->pDevMode;
    EXPECT_EQ(dummy->dmSpecVersion, 0x0401);
    EXPECT_EQ(dummy->dmSize, 220);
    EXPECT_EQ(dummy->dmFields, 0u);
    EXPECT_EQ(dummy->dmDeviceName[0], 0);

    EXPECT_FALSE(Printer::SetDummySystemDefaultDevmode(plain.GetPrinterHandle(false)))
        << "a handle without administer access";
    // Cleared here so that the zero count covers just the two unusable handles, which must be
    // turned away before the spooler is called.
    machine::clearSpoolerCallLog();
    EXPECT_FALSE(Printer::SetDummySystemDefaultDevmode(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(Printer::SetDummySystemDefaultDevmode(nullptr));
    EXPECT_EQ(machine::spoolerCallCount(), 0u);
}

TEST_F(PrinterQueueSettings, EnumeratePrinters) {
    // Starts with three bytes to show that an enumeration without printers empties the buffer and
    // does not leave old data.
    ByteBuffer out{1, 2, 3};
    EXPECT_EQ(Printer::EnumeratePrinters(PRINTER_ENUM_LOCAL, nullptr, 2, out), 0);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(machine::addLocalPrinter({.name = u"First"}), 0u);
    ASSERT_EQ(machine::addLocalPrinter({.name = u"Second"}), 0u);
    ASSERT_EQ(Printer::EnumeratePrinters(PRINTER_ENUM_LOCAL, nullptr, 2, out), 2);
    // The records stand one after another at the front of the buffer, so index 1 is the second
    // queue. Only the returned count tells how many may be read.
    const auto* records = reinterpret_cast<const PRINTER_INFO_2W*>(out.data());
    EXPECT_EQ(std::u16string(records[1].pPrinterName), u"Second");
    // An unsupported level and a failed call both return 0, the same as a machine without
    // printers.
    EXPECT_EQ(Printer::EnumeratePrinters(PRINTER_ENUM_LOCAL, nullptr, 7, out), 0);
    machine::failNextCalls("EnumPrintersW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(Printer::EnumeratePrinters(PRINTER_ENUM_LOCAL, nullptr, 2, out), 0);
}

} // namespace
