/*
 * Checks the table that turns handles into shared objects: lookup by kind, refusal of stale and
 * invented values, lifetime of objects in use, and use from several threads. Most tests work on a
 * table of their own with small fake objects. The CloseHandle and heap tests go through the
 * Windows functions instead, and the former adds its objects to the process-wide table because
 * that is where CloseHandle looks.
 */
#include "platform/kernel/HandleTable.h"
#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using win::HandleKind;
using win::HandleObject;
using win::HandleTable;

struct FakeEvent : HandleObject {
    static constexpr HandleKind kKind = HandleKind::Event;
    explicit FakeEvent(std::atomic<int>* destroyed = nullptr)
        : HandleObject(kKind), destroyed_(destroyed) {}
    ~FakeEvent() override {
        if (destroyed_ != nullptr) {
            destroyed_->fetch_add(1);
        }
    }
    std::atomic<int>* destroyed_;
};

// An object of a second kind, needed to show that a handle is refused when it is asked for as
// something else.
struct FakeKey : HandleObject {
    static constexpr HandleKind kKind = HandleKind::RegistryKey;
    FakeKey() : HandleObject(kKind) {}
};

TEST(HandleTable, AHandleFindsItsObjectOnlyAsItsOwnKind) {
    HandleTable table;
    auto event = std::make_shared<FakeEvent>();
    const auto handle = table.addAs<win::HANDLE>(event);
    ASSERT_NE(handle, nullptr);
    // Windows handles are multiples of four, which leaves the two low bits clear.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(handle) % 4, 0u);
    EXPECT_EQ(table.find<FakeEvent>(handle), event);
    EXPECT_EQ(table.find<FakeKey>(handle), nullptr);
    EXPECT_EQ(table.remove<FakeKey>(handle), nullptr) << "a wrong-kind close must not close";
    EXPECT_EQ(table.find<FakeEvent>(handle), event);
}

TEST(HandleTable, AClosedHandleStaysClosedWhenItsSlotIsReused) {
    HandleTable table;
    const auto first = table.addAs<win::HANDLE>(std::make_shared<FakeEvent>());
    // A successful remove returns the object it took out; a refused one returns null.
    ASSERT_NE(table.remove<FakeEvent>(first), nullptr);
    const auto second = table.addAs<win::HANDLE>(std::make_shared<FakeEvent>());
    EXPECT_NE(first, second) << "the reused slot has a new generation";
    EXPECT_EQ(table.find<FakeEvent>(first), nullptr);
    EXPECT_EQ(table.remove<FakeEvent>(first), nullptr);
    EXPECT_NE(table.find<FakeEvent>(second), nullptr);
    EXPECT_EQ(table.openCount(), 1u);
}

TEST(HandleTable, ValuesThatWereNeverHandedOutFindNothing) {
    HandleTable table;
    // One object is open, so a careless lookup would have something to find for the values below.
    table.add(std::make_shared<FakeEvent>());
    const std::uintptr_t forged[] = {
        0, 1, 4, 6, 0x200000004u, 0x100000008u, ~std::uintptr_t{0}, 0xDEADBEEF0000u};
    for (const std::uintptr_t value : forged) {
        EXPECT_EQ(table.find(reinterpret_cast<const void*>(value), HandleKind::Event), nullptr)
            << std::hex << value;
    }
}

TEST(HandleTable, AnObjectInUseOutlivesTheCloseOfItsHandle) {
    HandleTable table;
    std::atomic<int> destroyed{0};
    const auto handle = table.addAs<win::HANDLE>(std::make_shared<FakeEvent>(&destroyed));
    // This pointer makes the test a second owner beside the table.
    std::shared_ptr<FakeEvent> inUse = table.find<FakeEvent>(handle);
    // The returned pointer is dropped at the end of the statement, which leaves inUse as the only
    // owner.
    table.remove<FakeEvent>(handle);
    EXPECT_EQ(destroyed.load(), 0);
    inUse.reset();
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(HandleTable, ThreadsOpeningFindingAndClosingAtOnceKeepEveryHandleApart) {
    HandleTable table;
    std::atomic<int> destroyed{0};
    std::atomic<int> mismatches{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                // Kept until the round ends, so no other object can take this address while the
                // pointers are compared.
                auto mine = std::make_shared<FakeEvent>(&destroyed);
                const auto handle = table.addAs<win::HANDLE>(mine);
                if (table.find<FakeEvent>(handle) != mine) {
                    mismatches.fetch_add(1);
                }
                table.remove<FakeEvent>(handle);
                // Another thread may already have reused the slot, and the old handle must still
                // find nothing.
                if (table.find<FakeEvent>(handle) != nullptr) {
                    mismatches.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    // All 4 * 2000 = 8000 objects are gone, so the table kept no reference to a removed one.
    EXPECT_EQ(destroyed.load(), kThreads * kRounds);
    EXPECT_EQ(table.openCount(), 0u);
}

TEST(CloseHandle, ClosesKernelObjectsOnlyAndRefusesStaleHandles) {
    HandleTable& table = HandleTable::process();
    const auto event = table.addAs<win::HANDLE>(std::make_shared<FakeEvent>());
    const auto key = table.addAs<win::HANDLE>(std::make_shared<FakeKey>());
    EXPECT_EQ(win::CloseHandle(event), win::TRUE);
    win::SetLastError(0);
    EXPECT_EQ(win::CloseHandle(event), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    win::SetLastError(0);
    EXPECT_EQ(win::CloseHandle(key), win::FALSE) << "a key is closed by RegCloseKey";
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    // The refused close must have left the key in place. Removing it here also keeps it out of the
    // process-wide table for later tests.
    EXPECT_NE(table.remove<FakeKey>(key), nullptr);
    EXPECT_EQ(win::CloseHandle(reinterpret_cast<win::HANDLE>(~std::uintptr_t{0})), win::TRUE)
        << "the current-process pseudo handle";
}

TEST(PrivateHeaps, ADestroyedHeapsHandleIsInvalidNotFreedMemory) {
    const win::HANDLE heap = win::HeapCreate(0, 0, 0);
    ASSERT_NE(heap, nullptr);
    // The heap is destroyed with this block still allocated, so HeapDestroy must not depend on the
    // heap being empty.
    ASSERT_NE(win::HeapAlloc(heap, 0, 16), nullptr);
    ASSERT_EQ(win::HeapDestroy(heap), win::TRUE);
    // The old handle has to be recognised as closed before any heap memory is touched.
    EXPECT_EQ(win::HeapAlloc(heap, 0, 16), nullptr);
    win::SetLastError(0);
    EXPECT_EQ(win::HeapDestroy(heap), win::FALSE);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
    EXPECT_EQ(win::CloseHandle(heap), win::FALSE) << "a heap is not a kernel object";
}

} // namespace
