/*
 * Checks that the logging lock holds a recursive global mutex for exactly as long as some lock
 * object owns it, through nesting and moves. Since the owning thread can always lock again,
 * ownership is tested from a second thread. The remaining tests ask the global logging facility,
 * which is alive but accepts nothing, and a facility that has been destroyed.
 */
#include "hosting/LoggingFacilityLock.h"
#include "hosting/DebugLoggingCategories.h"
#include "hosting/LoggingFacility.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

using KelvoLogging::LoggingFacility;
using KelvoLogging::LoggingFacilityLock;

// Whether another thread could take the facilities mutex right now.
bool freeForOtherThreads() {
    bool taken = false;
    // On the calling thread try_lock would succeed even while it holds the mutex, so a new thread
    // has to try. It gives back what it took, and the join comes before the result is read.
    std::thread([&] {
        taken = gGlobalFacilitiesMutex.try_lock();
        if (taken) {
            gGlobalFacilitiesMutex.unlock();
        }
    }).join();
    return taken;
}

TEST(LoggingFacilityLock, IsRecursiveAndReleasedWhenTheLastLockEnds) {
    {
        LoggingFacilityLock first;
        {
            LoggingFacilityLock second;
            EXPECT_FALSE(freeForOtherThreads());
        }
        // The end of the inner lock must undo its own level and leave the outer one in force.
        EXPECT_FALSE(freeForOtherThreads());
    }
    EXPECT_TRUE(freeForOtherThreads());

    {
        auto fromTheFacility = LoggingFacility::getLoggingFacilityLock();
        EXPECT_FALSE(freeForOtherThreads());
    }
    EXPECT_TRUE(freeForOtherThreads());
}

TEST(LoggingFacilityLock, MovingHandsTheLockOverAndAnEmptyLockReleasesNothing) {
    // Held by pointer so that the source of the move can be destroyed at a chosen moment. Its
    // destructor must not unlock what it gave away.
    auto holder = std::make_unique<LoggingFacilityLock>();
    LoggingFacilityLock moved(std::move(*holder));
    holder.reset();
    EXPECT_FALSE(freeForOtherThreads());

    // Takes a level of its own. The assignment has to release that level, or the mutex would still
    // be held at the end of the test.
    LoggingFacilityLock target;
    target = std::move(moved);
    // Assigning a lock to itself must not drop it.
    target = std::move(target);
    EXPECT_FALSE(freeForOtherThreads());
    { LoggingFacilityLock released(std::move(target)); }
    // The emptied locks still exist here, so the mutex is free because they own nothing.
    EXPECT_TRUE(freeForOtherThreads());
}

TEST(LeastLoggingFacility, IsAliveAndAcceptsNoMessage) {
    EXPECT_TRUE(gGlobalLoggingFacility.isInitialized());
    // Covers levels below, at and above zero, each with one category and with all of them.
    for (signed char level : {-2, -1, 0, 5}) {
        for (std::uint64_t categories : {std::uint64_t{KC_ERR}, std::uint64_t{KC_ALL}}) {
            EXPECT_FALSE(
                gGlobalLoggingFacility
                    .isInitializedAndEnabledAndMessageContextAllowed_CategoriesMayBeIncomplete(
                        level, categories));
            EXPECT_FALSE(gGlobalLoggingFacility.getLoggingConfiguration()
                             .isMessageContextWithCompleteCategoriesAllowed(level, categories));
        }
    }
    EXPECT_FALSE(gGlobalLoggingFacility.getLoggingConfiguration().isInitializedAndEnabled());
}

// Code running during unload asks a facility whose destructor has already run.
TEST(LeastLoggingFacility, ADestroyedFacilityIsNoLongerInitialized) {
    // Raw storage lets the test run the destructor by hand while the memory stays in place, and no
    // second destructor runs when the test ends.
    alignas(LoggingFacility) unsigned char storage[sizeof(LoggingFacility)];
    auto* destroyed =
        ::new (storage) LoggingFacility(gGlobalLoggingFacility.getLoggingConfiguration());
    ASSERT_TRUE(destroyed->isInitialized());
    destroyed->~LoggingFacility();
    EXPECT_FALSE(std::launder(destroyed)->isInitialized());
}

} // namespace
