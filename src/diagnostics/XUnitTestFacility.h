// The unit-test facility. Inside a unit-test scope (a per-thread counter) the
// library's facilities raise the internal errors that they otherwise ignore.
#pragma once

#include "CorvaneExport.h"

#include <cstdint>

class KELVO_API XUnitTestFacility {
public:
    static constexpr std::uint32_t kAlive = 0x0FAB0FABu;
    static constexpr std::uint32_t kDestroyed = 0x0BAD0BADu;

    constexpr XUnitTestFacility() noexcept = default;
    ~XUnitTestFacility();
    XUnitTestFacility& operator=(XUnitTestFacility&& other) noexcept;

    // False once the destructor has run.
    bool isInitialized() const noexcept;

    void notifyApplicationSessionStarted() noexcept;
    void notifyApplicationSessionEnded() noexcept {}
    void prepareToReinitializeDueToContextChange() noexcept {}
    void reinitializeDueToContextChange() noexcept;

    bool inUnitTestScope() const noexcept;
    void beginUnitTestScope() noexcept;
    void endUnitTestScope() noexcept;

    bool oneTimeApplicationInitializationDone() const noexcept { return initializationFlag_; }

private:
    void setOneTimeApplicationInitializationFlag() noexcept { initializationFlag_ = true; }

    std::uint32_t signature_ = kAlive;
    bool initializationFlag_ = false;
};

extern KELVO_API XUnitTestFacility gGlobalUnitTestFacility;

// A one-flag object that a test application creates and marks.
class KELVO_API TestApplicationCleanup {
public:
    void SetIsTestApplication(bool isTestApplication) noexcept {
        isTestApplication_ = isTestApplication;
    }
    bool isTestApplication() const noexcept { return isTestApplication_; }

private:
    bool isTestApplication_ = false;
};
