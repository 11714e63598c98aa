/*
 * Keeps the unique_lock on the heap, so moving a lock object passes ownership of the mutex by
 * moving one pointer and leaves the source null.
 */
#include "logging/LoggingFacilityLock.h"

constinit std::recursive_mutex gGlobalFacilitiesMutex;

namespace KelvoLogging {

LoggingFacilityLock::LoggingFacilityLock()
    : lock_(std::make_unique<std::unique_lock<std::recursive_mutex>>(gGlobalFacilitiesMutex)) {}

// Destroying the unique_lock unlocks when it owns the mutex.
LoggingFacilityLock::~LoggingFacilityLock() = default;

LoggingFacilityLock::LoggingFacilityLock(LoggingFacilityLock&& other) noexcept
    : lock_(std::move(other.lock_)) {}

LoggingFacilityLock& LoggingFacilityLock::operator=(LoggingFacilityLock&& other) noexcept {
    // Without this test a self-assignment would release the lock.
    if (this != &other) {
        lock_.reset();
        lock_ = std::move(other.lock_);
    }
    return *this;
}

} // namespace KelvoLogging
