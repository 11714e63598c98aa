// The shared table of named objects is written by every process of the
// machine, so the stand-in reads it as untrusted input: a damaged slot makes
// the opener of its name fail with a Windows error and a line in the
// debugger log, never a crash.
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/ObjectsSegmentFile.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/security/SddlDecoder.h"
#include "support/BoundedChild.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace {

using namespace win;

constexpr const char16_t* kName = u"damaged-object";

struct Damage {
    const char* label;
    std::function<void(SharedObjectSlot&)> apply;
};

void writeLe32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

const Damage kDamages[] = {
    {"a descriptor length past its array, the DACL far beyond",
     [](SharedObjectSlot& slot) {
         slot.descriptorLength = 0xFFFFFFF0u;
         writeLe32(slot.descriptor + 16, 0x7FFFFFF0u);
     }},
    {"a descriptor length one past its array",
     [](SharedObjectSlot& slot) {
         slot.descriptorLength = SharedObjectSlot::kMaxDescriptorBytes + 1;
     }},
    {"an empty descriptor", [](SharedObjectSlot& slot) { slot.descriptorLength = 0; }},
    {"an opener count past its array",
     [](SharedObjectSlot& slot) { slot.openerCount = 0x7FFFFFFFu; }},
    {"an opener count one past its array",
     [](SharedObjectSlot& slot) { slot.openerCount = SharedObjectSlot::kMaxOpeners + 1; }},
    {"an unknown kind", [](SharedObjectSlot& slot) { slot.kind = SharedObjectKind{77}; }},
};

class SharedObjectSegmentDamageTest : public corvane::testing::FreshMachineTest {
protected:
    std::string debuggerLog() const {
        std::ifstream in(machineFolder() / "debugger.log", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // The exit code of a forked child that opens the name (as open, then as
    // create of an existing name): 0 when both fail with ERROR_INVALID_DATA.
    static int openInChild() {
        const pid_t child = fork();
        if (child == 0) {
            int answer = 0;
            SetLastError(ERROR_SUCCESS);
            if (OpenEventW(SYNCHRONIZE, FALSE, kName) != nullptr ||
                GetLastError() != ERROR_INVALID_DATA) {
                answer |= 1;
            }
            SetLastError(ERROR_SUCCESS);
            if (CreateEventW(nullptr, TRUE, FALSE, kName) != nullptr ||
                GetLastError() != ERROR_INVALID_DATA) {
                answer |= 2;
            }
            _exit(answer);
        }
        return corvane::testing::waitBounded(child, std::chrono::seconds(20));
    }
};

TEST_F(SharedObjectSegmentDamageTest, ADamagedSlotIsAnErrorForItsOpenersNotACrash) {
    // Open to everyone, so only the damage can refuse the opener.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"D:(A;;GA;;;WD)", SDDL_REVISION_1, &descriptor, nullptr));
    const SECURITY_ATTRIBUTES everyone{sizeof(SECURITY_ATTRIBUTES), descriptor, FALSE};
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.label);
        HANDLE event = CreateEventW(&everyone, TRUE, FALSE, kName);
        ASSERT_NE(event, nullptr);
        const corvane::testing::ObjectsSegmentFile segment(machineFolder());
        SharedObjectSlot* slot = segment.slotNamed(kName);
        ASSERT_NE(slot, nullptr);
        const SharedObjectSlot sound = *slot;
        damage.apply(*slot);
        EXPECT_EQ(openInChild(), 0) << "-1: the child crashed or hung";
        EXPECT_NE(debuggerLog().find("objects.shm: slot"), std::string::npos);
        // The holder's own handle is refused as well, and closing it is safe.
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        *slot = sound;
        EXPECT_TRUE(CloseHandle(event));
    }
    LocalFree(static_cast<HLOCAL>(descriptor));
}

// A slot left from processes that all died (say by an older build that
// stored no descriptor) is not held against its name for ever.
TEST_F(SharedObjectSegmentDamageTest, ADamagedSlotWhoseHoldersAllDiedIsFreedForANewObject) {
    HANDLE stale = CreateEventW(nullptr, TRUE, FALSE, kName);
    ASSERT_NE(stale, nullptr);
    const corvane::testing::ObjectsSegmentFile segment(machineFolder());
    SharedObjectSlot* slot = segment.slotNamed(kName);
    ASSERT_NE(slot, nullptr);
    ASSERT_EQ(slot->openerCount, 1u);
    slot->descriptorLength = 0;
    slot->openers[0].startTime += 1; // its only holder is taken for dead
    HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, kName);
    EXPECT_NE(fresh, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    CloseHandle(fresh);
    CloseHandle(stale);
}

TEST_F(SharedObjectSegmentDamageTest, ASlotWithADamagedNameLengthIsPassedOverAndReported) {
    HANDLE damaged = CreateEventW(nullptr, TRUE, FALSE, kName);
    HANDLE other = CreateEventW(nullptr, TRUE, FALSE, u"sound-object");
    ASSERT_NE(damaged, nullptr);
    ASSERT_NE(other, nullptr);
    const corvane::testing::ObjectsSegmentFile segment(machineFolder());
    SharedObjectSlot* slot = segment.slotNamed(kName);
    ASSERT_NE(slot, nullptr);
    slot->nameLength = SharedObjectSlot::kMaxNameLength + 1;
    EXPECT_EQ(segment.slotNamed(kName), nullptr);
    HANDLE opened = OpenEventW(SYNCHRONIZE, FALSE, u"sound-object");
    EXPECT_NE(opened, nullptr);
    CloseHandle(opened);
    EXPECT_NE(debuggerLog().find("name length 261"), std::string::npos);
    slot->nameLength = std::char_traits<char16_t>::length(kName);
    CloseHandle(other);
    CloseHandle(damaged);
}

} // namespace
