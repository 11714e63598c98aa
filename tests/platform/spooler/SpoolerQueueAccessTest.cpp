// Queue security of the emulated spooler: opens checked against each
// queue's descriptor for the calling thread's identity, and the rights a
// handle carries to the calls that change a queue.
#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/security/SddlDecoder.h"
#include "platform/spooler/PrinterData.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace win;
using machine::ScopedThreadIdentity;

// These tests check who may open a printer queue and what the resulting handle may then do. An
// open is judged by the queue's descriptor and the identity the calling thread has at that moment,
// which scoped identity objects switch for a block. The granted rights then stay with the handle,
// even after the thread's identity or the queue's descriptor changes. The fixture provides one
// queue with the default descriptor and one that admits only SYSTEM, and its open helper returns
// null on refusal so that tests can read the last error.
constexpr std::uint32_t kStandardUser = 4242;

class SpoolerQueueAccess : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        ASSERT_EQ(machine::addLocalPrinter({.name = u"Office Printer", .driverName = u"Driver"}),
                  0u);
        // A queue that lets nobody but SYSTEM in.
        ASSERT_EQ(
            machine::addLocalPrinter(
                {.name = u"Locked", .driverName = u"Driver", .security = u"D:(A;;0xF000C;;;SY)"}),
            0u);
    }
    // The handle, or null with the last error kept.
    static HANDLE open(std::u16string name, std::optional<ACCESS_MASK> desired) {
        // The structure is always built but passed on only when an access mask was given. Without
        // one the call gets a null pointer, which is a different request from asking for access 0,
        // and the 0 filled in here is never seen.
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, desired.value_or(0)};
        HANDLE printer = nullptr;
        OpenPrinterW(name.data(), &printer, desired ? &defaults : nullptr);
        return printer;
    }
};

TEST_F(SpoolerQueueAccess, GrantsWhatTheDescriptorAllowsTheCallingThread) {
    struct Case {
        const char* who;
        // Each case holds a function that makes the identity, not the identity itself. Made in the
        // table, all of them would be in force at once; this way each starts when its own case
        // runs.
        std::function<std::optional<ScopedThreadIdentity>()> identity;
        const char16_t* queue;
        std::optional<ACCESS_MASK> desired;
        DWORD error; // 0: opens
    };
    // An empty optional switches nothing, so the open runs under the process's own identity, which
    // the table calls the administrator.
    const auto asProcess = [] { return std::optional<ScopedThreadIdentity>(); };
    const auto asUser = [] {
        return std::optional<ScopedThreadIdentity>(
            ScopedThreadIdentity::asLinuxUser(kStandardUser));
    };
    const auto asSystem = [] {
        return std::optional<ScopedThreadIdentity>(ScopedThreadIdentity::asSystem());
    };
    const auto asAnonymous = [] {
        return std::optional<ScopedThreadIdentity>(ScopedThreadIdentity::asAnonymous());
    };
    // The cases vary one thing at a time. On the ordinary queue a user can print and read but not
    // administer, while on the locked queue even the administrator fails without asking for
    // specific rights, because the descriptor names only SYSTEM.
    const Case cases[] = {
        {"administrator, all access", asProcess, u"Office Printer", PRINTER_ALL_ACCESS, 0},
        {"administrator, no defaults", asProcess, u"Office Printer", std::nullopt, 0},
        {"user, all access", asUser, u"Office Printer", PRINTER_ALL_ACCESS, ERROR_ACCESS_DENIED},
        {"user, administer", asUser, u"Office Printer", PRINTER_ACCESS_ADMINISTER,
         ERROR_ACCESS_DENIED},
        {"user, print access", asUser, u"Office Printer", PRINTER_ACCESS_USE, 0},
        {"user, generic read", asUser, u"Office Printer", GENERIC_READ, 0},
        {"user, no defaults", asUser, u"Office Printer", std::nullopt, 0},
        {"administrator, locked queue", asProcess, u"Locked", std::nullopt, ERROR_ACCESS_DENIED},
        {"system, locked queue", asSystem, u"Locked", PRINTER_ALL_ACCESS, 0},
        {"anonymous", asAnonymous, u"Office Printer", std::nullopt, ERROR_CANT_OPEN_ANONYMOUS},
    };
    for (const Case& test : cases) {
        // The identity lasts until the end of this pass of the loop, so it covers both the open
        // and the close and is gone before the next case.
        const std::optional<ScopedThreadIdentity> identity = test.identity();
        SetLastError(0);
        HANDLE printer = open(test.queue, test.desired);
        if (test.error == 0) {
            EXPECT_NE(printer, nullptr) << test.who << ": " << GetLastError();
            EXPECT_TRUE(ClosePrinter(printer)) << test.who;
        } else {
            EXPECT_EQ(printer, nullptr) << test.who;
            EXPECT_EQ(GetLastError(), test.error) << test.who;
        }
    }
}

TEST_F(SpoolerQueueAccess, ChangesNeedAnAdministeringHandle) {
    std::vector<BYTE> block(4096);
    DWORD needed = 0;
    HANDLE printer = nullptr;
    {
        // Only the open runs as the standard user. The calls after this block run under the
        // process's identity, which could have opened the queue with all access, so the refusals
        // below must come from the handle.
        const ScopedThreadIdentity user = ScopedThreadIdentity::asLinuxUser(kStandardUser);
        printer = open(u"Office Printer", std::nullopt);
        ASSERT_NE(printer, nullptr);
    }
    // The handle's rights are those of its open, whoever uses it later.
    ASSERT_TRUE(GetPrinterW(printer, 2, block.data(), 4096, &needed));
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    EXPECT_EQ(info->pSecurityDescriptor, nullptr) << "no READ_CONTROL, no descriptor";
    // The record was just read from this same queue and is passed back as it came, which leaves
    // the missing right as the reason for the refusal.
    EXPECT_FALSE(SetPrinterW(printer, 2, block.data(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ASSERT_TRUE(GetPrinterW(printer, 8, block.data(), 4096, &needed));
    EXPECT_FALSE(SetPrinterW(printer, 8, block.data(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    BYTE byte = 1;
    // The printer data functions return their error code directly, so it is compared with the
    // result and not with the last error.
    EXPECT_EQ(SetPrinterDataExW(printer, u"PrinterDriverData", u"Value", REG_BINARY, &byte, 1),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeletePrinterDataExW(printer, u"PrinterDriverData", u"Value"), ERROR_ACCESS_DENIED);
    DWORD type = 0;
    // Reading is allowed on this handle: the answer is that the value does not exist, not that
    // access is denied. It also shows that the refused write above stored nothing.
    EXPECT_EQ(
        GetPrinterDataExW(printer, u"PrinterDriverData", u"Value", &type, nullptr, 0, &needed),
        ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(ClosePrinter(printer));
}

TEST_F(SpoolerQueueAccess, ANewDescriptorTakesEffectAtTheNextOpen) {
    // This handle is opened before the descriptor changes and stays open to the end, where it
    // shows that granted rights are not taken back.
    HANDLE admin = open(u"Office Printer", PRINTER_ALL_ACCESS);
    ASSERT_NE(admin, nullptr);
    std::vector<BYTE> block(4096);
    DWORD needed = 0;
    ASSERT_TRUE(GetPrinterW(admin, 2, block.data(), 4096, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
    ASSERT_NE(info->pSecurityDescriptor, nullptr);
    PSECURITY_DESCRIPTOR onlySystem = nullptr;
    // The conversion allocates the descriptor, and the caller must release it with LocalFree.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"D:(A;;0xF000C;;;SY)", SDDL_REVISION_1, &onlySystem, nullptr));
    info->pSecurityDescriptor = onlySystem;
    EXPECT_TRUE(SetPrinterW(admin, 2, block.data(), 0)) << GetLastError();
    // The new descriptor must still hold at the opens below, after this memory is released. The
    // record keeps the old pointer, so it must get another descriptor before it is passed to
    // SetPrinterW again.
    LocalFree(static_cast<HLOCAL>(onlySystem));
    // The process opened this queue with all access a moment ago; now only SYSTEM is admitted.
    EXPECT_EQ(open(u"Office Printer", std::nullopt), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Administering a queue is not changing who may: that takes WRITE_DAC.
    {
        const machine::ScopedThreadIdentity system = ScopedThreadIdentity::asSystem();
        // SYSTEM may open the queue, but this handle asks only for the rights to administer and
        // use it, so WRITE_DAC is not among its rights.
        HANDLE administer = open(u"Office Printer", PRINTER_ACCESS_ADMINISTER | PRINTER_ACCESS_USE);
        ASSERT_NE(administer, nullptr);
        PSECURITY_DESCRIPTOR everyone = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            u"D:(A;;0xF000C;;;WD)", SDDL_REVISION_1, &everyone, nullptr));
        // The same record is used again with a descriptor that would admit everyone. Had the call
        // taken effect, the open after this block would succeed.
        info->pSecurityDescriptor = everyone;
        EXPECT_FALSE(SetPrinterW(administer, 2, block.data(), 0));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        LocalFree(static_cast<HLOCAL>(everyone));
        EXPECT_TRUE(ClosePrinter(administer));
    }
    EXPECT_EQ(open(u"Office Printer", std::nullopt), nullptr) << "the descriptor is unchanged";
    // The handle already open keeps what it was granted.
    EXPECT_TRUE(GetPrinterW(admin, 4, block.data(), 4096, &needed));
    EXPECT_TRUE(ClosePrinter(admin));
}

} // namespace
