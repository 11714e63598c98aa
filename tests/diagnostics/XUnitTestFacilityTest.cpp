/*
 * Checks a facility that counts nested unit test scopes per thread and remembers whether the
 * application's one-time initialization was done. The scope count is shared by the facility
 * objects on a thread, while the flag belongs to the single object. Tests therefore have to end
 * the scopes they begin, or a later test on the same thread would start inside one.
 */
#include "diagnostics/XUnitTestFacility.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>

namespace {

bool inScopeOnAnotherThread() {
    // Starts as true, so the caller's check passes only if the other thread really stored false.
    bool inScope = true;
    std::thread([&] { inScope = gGlobalUnitTestFacility.inUnitTestScope(); }).join();
    return inScope;
}

// The count on this thread goes 0, 0 (the extra end is ignored), 1, 2, 1 and 0, while the other
// thread still sees its own 0 when this one stands at 1.
TEST(XUnitTestFacility, ScopesNestPerThreadAndNeverEndBelowZero) {
    EXPECT_FALSE(gGlobalUnitTestFacility.inUnitTestScope());
    gGlobalUnitTestFacility.endUnitTestScope();
    EXPECT_FALSE(gGlobalUnitTestFacility.inUnitTestScope());
    gGlobalUnitTestFacility.beginUnitTestScope();
    EXPECT_TRUE(gGlobalUnitTestFacility.inUnitTestScope()) << "ending at 0 went below 0";

    gGlobalUnitTestFacility.beginUnitTestScope();
    gGlobalUnitTestFacility.endUnitTestScope();
    EXPECT_TRUE(gGlobalUnitTestFacility.inUnitTestScope());
    EXPECT_FALSE(inScopeOnAnotherThread());

    gGlobalUnitTestFacility.endUnitTestScope();
    EXPECT_FALSE(gGlobalUnitTestFacility.inUnitTestScope());
}

TEST(XUnitTestFacility, ReinitialisingKeepsTheThreadsScopes) {
    XUnitTestFacility facility;
    EXPECT_TRUE(facility.isInitialized());
    EXPECT_FALSE(facility.oneTimeApplicationInitializationDone());
    facility.notifyApplicationSessionStarted();
    // Ending the session doesn't clear the flag; only the reinitialization below does.
    facility.notifyApplicationSessionEnded();
    EXPECT_TRUE(facility.oneTimeApplicationInitializationDone());

    facility.beginUnitTestScope();
    facility.prepareToReinitializeDueToContextChange();
    facility.reinitializeDueToContextChange();
    EXPECT_TRUE(facility.isInitialized());
    EXPECT_FALSE(facility.oneTimeApplicationInitializationDone());
    EXPECT_TRUE(facility.inUnitTestScope());
    // The counter belongs to the thread, so every facility object sees it.
    EXPECT_TRUE(gGlobalUnitTestFacility.inUnitTestScope());
    facility.endUnitTestScope();
    EXPECT_FALSE(gGlobalUnitTestFacility.inUnitTestScope());
}

TEST(XUnitTestFacility, MoveAssignmentCopiesSignatureAndFlag) {
    XUnitTestFacility started;
    started.notifyApplicationSessionStarted();
    XUnitTestFacility target;
    target = std::move(started);
    EXPECT_TRUE(target.isInitialized());
    EXPECT_TRUE(target.oneTimeApplicationInitializationDone());
    EXPECT_TRUE(gGlobalUnitTestFacility.isInitialized());
}

// Unload-time code asks a facility whose destructor has run; the signature
// written by the destructor must survive the optimiser.
TEST(XUnitTestFacility, ADestroyedFacilityIsNoLongerInitialized) {
    // The object lives in a local buffer, so its bytes can still be inspected after the explicit
    // destructor call.
    alignas(XUnitTestFacility) unsigned char storage[sizeof(XUnitTestFacility)];
    auto* facility = ::new (storage) XUnitTestFacility();
    ASSERT_TRUE(facility->isInitialized());
    facility->~XUnitTestFacility();
    EXPECT_FALSE(std::launder(facility)->isInitialized());
}

TEST(TestApplicationCleanup, KeepsTheFlagItIsGiven) {
    TestApplicationCleanup cleanup;
    EXPECT_FALSE(cleanup.isTestApplication());
    cleanup.SetIsTestApplication(true);
    EXPECT_TRUE(cleanup.isTestApplication());
}

} // namespace
