/*
 * Checks that the facilities lock nests, moves and releases the global mutex exactly when its last
 * holder ends. Ownership is observed from a second thread, since the mutex is recursive.
 */
#include "logging/LoggingFacilityLock.h"
#include "logging/DebugLoggingCategories.h"
#include "logging/LoggingFacility.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

using KelvoLogging::LoggingFacility;
using KelvoLogging::LoggingFacilityLock;

// Whether another thread could take the facilities mutex right now.
bool freeForOtherThreads() {
    bool taken = false;
    // A try_lock on the owning thread would succeed and prove nothing. The join makes taken ready
    // to read.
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
        // The inner lock's end undoes only its own acquisition.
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
    auto holder = std::make_unique<LoggingFacilityLock>();
    LoggingFacilityLock moved(std::move(*holder));
    // Destroying the moved-from lock must not release the mutex.
    holder.reset();
    EXPECT_FALSE(freeForOtherThreads());

    LoggingFacilityLock target;
    target = std::move(moved);
    // Self-assignment must keep the mutex held.
    target = std::move(target);
    EXPECT_FALSE(freeForOtherThreads());
    { LoggingFacilityLock released(std::move(target)); }
    EXPECT_TRUE(freeForOtherThreads());
}

} // namespace
