// The facilities mutex and its lock object. gGlobalFacilitiesMutex is one
// process-wide recursive mutex that serialises the global facilities:
// application sessions, the logging facility's construction, destruction and
// session operations, and each write of a file destination.
// LoggingFacilityLock holds it from construction to destruction; it can be
// moved but not copied, and a moved-from lock holds nothing.
#pragma once

#include "CorvaneExport.h"

#include <memory>
#include <mutex>

// Constant-initialised, so it is usable before any other global of the library
// is built and still usable while they are torn down.
extern KELVO_API std::recursive_mutex gGlobalFacilitiesMutex;

namespace KelvoLogging {

class KELVO_API LoggingFacilityLock {
public:
    // Blocks until the mutex is held (at once for the thread that holds it
    // already). Throws std::system_error when the thread library refuses the
    // lock; nothing is then held.
    LoggingFacilityLock();
    ~LoggingFacilityLock();

    LoggingFacilityLock(LoggingFacilityLock&& other) noexcept;
    // Releases the lock this object holds, then takes over the other's.
    LoggingFacilityLock& operator=(LoggingFacilityLock&& other) noexcept;
    LoggingFacilityLock(const LoggingFacilityLock&) = delete;
    LoggingFacilityLock& operator=(const LoggingFacilityLock&) = delete;

private:
    std::unique_ptr<std::unique_lock<std::recursive_mutex>> lock_;
};

} // namespace KelvoLogging
