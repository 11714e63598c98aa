#include "diagnostics/XUnitTestFacility.h"

#include "text/memory/LifetimeSignature.h"

namespace {
// The scope counter belongs to the thread, not to any facility object.
thread_local std::uint32_t tUnitTestScopeDepth = 0;
} // namespace

constinit XUnitTestFacility gGlobalUnitTestFacility;

// Code running during unload reads the signature to tell that the facility is gone.
XUnitTestFacility::~XUnitTestFacility() {
    storeSignatureOnDestruction(signature_, kDestroyed);
}

bool XUnitTestFacility::isInitialized() const noexcept {
    return readSignature(signature_) == kAlive;
}

XUnitTestFacility& XUnitTestFacility::operator=(XUnitTestFacility&& other) noexcept {
    signature_ = other.signature_;
    initializationFlag_ = other.initializationFlag_;
    return *this;
}

void XUnitTestFacility::notifyApplicationSessionStarted() noexcept {
    if (!initializationFlag_) {
        setOneTimeApplicationInitializationFlag();
    }
}

void XUnitTestFacility::reinitializeDueToContextChange() noexcept {
    signature_ = kAlive;
    initializationFlag_ = false;
}

bool XUnitTestFacility::inUnitTestScope() const noexcept {
    return tUnitTestScopeDepth > 0;
}

void XUnitTestFacility::beginUnitTestScope() noexcept {
    ++tUnitTestScopeDepth;
}

void XUnitTestFacility::endUnitTestScope() noexcept {
    if (tUnitTestScopeDepth > 0) {
        --tUnitTestScopeDepth;
    }
}
