// Queue records of the emulated spooler: the layouts of levels 2, 5 and 8
// with what they point to, the size protocol, and changes through levels 2
// and 8.
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace win;

// These tests read and change one printer queue through the records of levels 2, 5 and 8. This
// helper builds the device mode given to that queue: a public part followed by private bytes
// filled with 0x5A, whose count is stored in dmDriverExtra so that readers know where the block
// ends. The fixture adds the queue and opens it with all access, and its level method fetches a
// record by the size protocol for the tests to inspect. Changes go in through SetPrinterW and are
// checked by fetching the record again.
std::vector<BYTE> devModeWithPrivateBytes(WORD privateBytes) {
    std::vector<BYTE> bytes(sizeof(DEVMODEW) + privateBytes, 0x5A);
    DEVMODEW devMode{};
    devMode.dmSpecVersion = 0x0401;
    devMode.dmSize = sizeof(DEVMODEW);
    devMode.dmDriverExtra = privateBytes;
    devMode.dmCopies = 3;
    std::memcpy(bytes.data(), &devMode, sizeof devMode);
    return bytes;
}

// Every test shares one queue and one open handle, printer_. Most of the queue's fields get
// distinct values, so a record that mixes up two of them is noticed.
class SpoolerQueueRecords : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Office Printer",
                                            .driverName = u"Some Driver",
                                            .portName = u"USB001",
                                            .attributes = PRINTER_ATTRIBUTE_QUEUED,
                                            .devMode = devModeWithPrivateBytes(12),
                                            .sepFile = u"C:\\Windows\\System32\\sysprint.sep",
                                            .shareName = u"office",
                                            .status = 0x80}),
                  0u);
        std::u16string name = u"Office Printer";
        // All access is needed here: the tests read the security descriptor and change the queue
        // through this handle, and an open without defaults may not grant that.
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, &all));
    }
    void TearDown() override { ClosePrinter(printer_); }

    // The block of a level, fetched by the size protocol.
    std::vector<BYTE> level(DWORD level) const {
        // The record is fetched in three steps: without a buffer to learn the size, one byte short
        // to see the refusal, and with the exact size. Each refusal must leave the full size in
        // needed, because the next step uses it.
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterW(printer_, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> block(needed);
        EXPECT_FALSE(GetPrinterW(printer_, level, block.data(), needed - 1, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_TRUE(GetPrinterW(printer_, level, block.data(), needed, &needed)) << GetLastError();
        // The pointers in the record refer to the vector's own storage. Returning it by value
        // keeps them valid because the storage is handed over, not copied; a copy of the vector
        // would still point into the original.
        return block;
    }
    // Every pointer of a record points into its block.
    static bool inside(const std::vector<BYTE>& block, const void* pointer) {
        // The end of the block is excluded, and a null pointer fails the test too, so callers need
        // no separate null check.
        const auto* at = static_cast<const BYTE*>(pointer);
        return at >= block.data() && at < block.data() + block.size();
    }

    // A test that closes this handle itself must set it back to null, since TearDown closes
    // whatever is here.
    HANDLE printer_ = nullptr;
};

TEST_F(SpoolerQueueRecords, LevelTwoCarriesTheQueueWithItsDeviceModeAndDescriptor) {
    // The size is fixed at compile time because the record's layout must match the 64-bit Windows
    // one; a changed field would stop the build here.
    static_assert(sizeof(PRINTER_INFO_2W) == 136);
    const std::vector<BYTE> block = level(2);
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    EXPECT_EQ(info->pServerName, nullptr);
    EXPECT_EQ(std::u16string(info->pPrinterName), u"Office Printer");
    EXPECT_EQ(std::u16string(info->pShareName), u"office");
    EXPECT_EQ(std::u16string(info->pPortName), u"USB001");
    EXPECT_EQ(std::u16string(info->pDriverName), u"Some Driver");
    EXPECT_EQ(std::u16string(info->pSepFile), u"C:\\Windows\\System32\\sysprint.sep");
    EXPECT_EQ(std::u16string(info->pPrintProcessor), u"winprint");
    EXPECT_EQ(info->Attributes, PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL);
    EXPECT_EQ(info->Status, 0x80u);
    ASSERT_TRUE(inside(block, info->pDevMode));
    // The texts before it can have any even length, so the device mode needs padding to start on
    // an 8-byte boundary.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(info->pDevMode) % 8, 0u);
    EXPECT_EQ(info->pDevMode->dmDriverExtra, 12);
    EXPECT_EQ(info->pDevMode->dmCopies, 3);
    // The private bytes start right after the public structure. Finding all 12 with their fill
    // shows that the whole device mode was carried over, not just the public part.
    const BYTE* privatePart = reinterpret_cast<const BYTE*>(info->pDevMode) + sizeof(DEVMODEW);
    EXPECT_EQ(std::vector<BYTE>(privatePart, privatePart + 12), std::vector<BYTE>(12, 0x5A));
    ASSERT_TRUE(inside(block, info->pSecurityDescriptor));
    for (const void* text : {static_cast<const void*>(info->pPrinterName),
                             static_cast<const void*>(info->pParameters)}) {
        EXPECT_TRUE(inside(block, text));
    }
}

TEST_F(SpoolerQueueRecords, LevelsFiveAndEight) {
    const std::vector<BYTE> five = level(5);
    const auto* info5 = reinterpret_cast<const PRINTER_INFO_5W*>(five.data());
    EXPECT_EQ(std::u16string(info5->pPrinterName), u"Office Printer");
    EXPECT_EQ(std::u16string(info5->pPortName), u"USB001");
    EXPECT_EQ(info5->Attributes, PRINTER_ATTRIBUTE_QUEUED | PRINTER_ATTRIBUTE_LOCAL);

    const std::vector<BYTE> eight = level(8);
    const auto* info8 = reinterpret_cast<const PRINTER_INFO_8W*>(eight.data());
    ASSERT_TRUE(inside(eight, info8->pDevMode));
    // The level-8 record is a single pointer, so the block is 8 bytes plus the device mode: 8 +
    // 220 + 12 = 240.
    EXPECT_EQ(eight.size(), 8u + sizeof(DEVMODEW) + 12u);

    for (const DWORD unsupported : {0u, 1u, 3u, 6u, 7u, 9u}) {
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterW(printer_, unsupported, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL) << unsupported;
        // A size of 0 shows that the level is refused before any size is worked out, so a caller
        // cannot take this for a request for a larger buffer.
        EXPECT_EQ(needed, 0u) << unsupported;
    }
}

TEST_F(SpoolerQueueRecords, AQueueGivenNoDeviceModeReportsTheDefaultOne) {
    ASSERT_EQ(machine::addLocalPrinter({.name = u"Plain", .driverName = u"Driver"}), 0u);
    std::u16string name = u"Plain";
    HANDLE plain = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &plain, nullptr));
    // The buffer is larger than the record needs, so one call is enough; needed still reports the
    // 228 bytes used, not the 1024 offered.
    std::vector<BYTE> block(1024);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(plain, 8, block.data(), 1024, &needed));
    EXPECT_EQ(needed, 8u + sizeof(DEVMODEW));
    const DEVMODEW* devMode = reinterpret_cast<const PRINTER_INFO_8W*>(block.data())->pDevMode;
    // The default device mode is made for the queue: it carries the printer's name and has no
    // private bytes.
    EXPECT_EQ(std::u16string(devMode->dmDeviceName), u"Plain");
    EXPECT_EQ(devMode->dmSize, sizeof(DEVMODEW));
    EXPECT_EQ(devMode->dmDriverExtra, 0);
    EXPECT_TRUE(ClosePrinter(plain));
}

TEST_F(SpoolerQueueRecords, LevelEightReplacesTheDefaultDeviceMode) {
    DEVMODEW dummy{};
    dummy.dmSpecVersion = 0x0401;
    dummy.dmSize = sizeof(DEVMODEW);
    // The record holds a pointer to dummy, not a copy, so the sizes set in the loop below reach
    // the call through this same record.
    PRINTER_INFO_8W info{&dummy};
    ASSERT_TRUE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0)) << GetLastError();
    // The new device mode has no private bytes, so the block shrinks from 240 to 228 bytes: the
    // old one is replaced whole, not merged.
    EXPECT_EQ(level(8).size(), 8u + sizeof(DEVMODEW));

    struct Case {
        WORD dmSize;
        DWORD command;
        // One case is a byte above the structure's 220 bytes and one far below it. The last has
        // the right size, so its error comes from the command alone.
        DWORD error;
    } const refused[] = {
        {221, 0, ERROR_INVALID_PARAMETER},
        {8, 0, ERROR_INVALID_PARAMETER},
        {220, 1, ERROR_INVALID_PRINTER_COMMAND},
    };
    for (const Case& test : refused) {
        dummy.dmSize = test.dmSize;
        EXPECT_FALSE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), test.command));
        EXPECT_EQ(GetLastError(), test.error) << test.dmSize;
    }
    EXPECT_FALSE(SetPrinterW(printer_, 8, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Level 5 can be read but not set.
    EXPECT_FALSE(SetPrinterW(printer_, 5, reinterpret_cast<LPBYTE>(&info), 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
}

TEST_F(SpoolerQueueRecords, LevelTwoChangesTheQueueAndMayRenameIt) {
    ASSERT_EQ(machine::addLocalPrinter({.name = u"Other", .driverName = u"Driver"}), 0u);
    std::vector<BYTE> block = level(2);
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
    // The record only points at these strings, so they must stay alive until the last SetPrinterW
    // call that uses it.
    std::u16string sepFile = u"";
    std::u16string newName = u"Front Desk";
    info->pSepFile = sepFile.data();
    info->pPrinterName = newName.data();
    info->pDevMode = nullptr; // kept
    ASSERT_TRUE(SetPrinterW(printer_, 2, block.data(), 0)) << GetLastError();

    // The same handle is used after the rename, so it follows the queue and not the name it was
    // opened with.
    const std::vector<BYTE> changed = level(2);
    const auto* now = reinterpret_cast<const PRINTER_INFO_2W*>(changed.data());
    EXPECT_EQ(std::u16string(now->pPrinterName), u"Front Desk");
    EXPECT_EQ(std::u16string(now->pSepFile), u"");
    // The 12 private bytes are still there, so a null device mode in the record leaves the old one
    // in place.
    EXPECT_EQ(now->pDevMode->dmDriverExtra, 12);
    EXPECT_EQ(now->Status, 0x80u) << "status is not set through level 2";

    // The name differs from the other printer's only in case, so a rename follows the same rule
    // for duplicates as adding a printer.
    std::u16string taken = u"OTHER";
    info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
    info->pPrinterName = taken.data();
    EXPECT_FALSE(SetPrinterW(printer_, 2, block.data(), 0));
    EXPECT_EQ(GetLastError(), ERROR_PRINTER_ALREADY_EXISTS);
}

TEST_F(SpoolerQueueRecords, FaultHookAndStaleHandles) {
    // Level 5 is valid for this queue, so the error can only be the injected one. The injection is
    // used up by the call below; the later read of the closed handle gets its own error.
    machine::failNextCalls("GetPrinterW", ERROR_INVALID_LEVEL);
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(printer_, 5, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    EXPECT_EQ(needed, 0u);
    machine::failNextCalls("SetPrinterW", ERROR_ACCESS_DENIED);
    PRINTER_INFO_8W info{nullptr};
    EXPECT_FALSE(SetPrinterW(printer_, 8, reinterpret_cast<LPBYTE>(&info), 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // The value is kept for the calls below, while printer_ is cleared so that TearDown does not
    // close the same handle again.
    HANDLE stale = printer_;
    EXPECT_TRUE(ClosePrinter(printer_));
    printer_ = nullptr;
    EXPECT_FALSE(GetPrinterW(stale, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetPrinterW(stale, 8, reinterpret_cast<LPBYTE>(&info), 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
