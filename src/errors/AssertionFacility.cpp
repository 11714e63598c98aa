/*
 * Answers questions about assertion state from two thread-local counters and passes questions of
 * policy on to the host. The begin and end methods move those counters, so a scope has to be ended
 * on the thread that began it, and separate facility objects see the same counts. The steps for a
 * failed assertion touch neither counters nor host: they give false or empty results, or carry the
 * earlier step's values onward.
 */
#include "errors/AssertionFacility.h"

#include "diagnostics/XUnitTestFacility.h"
#include "hosting/CorvaneAssertionFacilityHost.h"
#include "hosting/CorvanePlatformUtilities.h"
#include "text/memory/LifetimeSignature.h"

#include <stdexcept>

namespace KelvoAssertion {
namespace {

// The scope counters belong to the thread, not to any facility object.
thread_local std::uint32_t tAssertionsDisabledDepth = 0;
thread_local std::uint32_t tAssertionsLogOnlyDepth = 0;

// The counters are unsigned, so lowering 0 would wrap to 4294967295 and make the scope look open;
// the depth check rules that out. A depth of 2 becomes 1 and the scope stays open, while a depth
// of 0 is left as it is.
void endScope(std::uint32_t& depth, const char* message) {
    if (depth > 0) {
        --depth;
        return;
    }
    // This reads the calling thread's unit-test counter, so a test running on one thread does not
    // make an unmatched end on another thread throw.
    if (gGlobalUnitTestFacility.inUnitTestScope()) {
        throw std::runtime_error(std::string("Assertion Internals") + ": " + message);
    }
}

} // namespace

AssertionFacility::~AssertionFacility() {
    storeSignatureOnDestruction(signature_, kDestroyed);
}

// Copies the lifetime mark too, so isInitialized() then answers the same for both objects. The
// pointers are shared afterwards, not owned, and open scopes are unaffected.
AssertionFacility& AssertionFacility::operator=(AssertionFacility&& other) noexcept {
    signature_ = other.signature_;
    initializationFlag_ = other.initializationFlag_;
    platformUtilities_ = other.platformUtilities_;
    host_ = other.host_;
    return *this;
}

bool AssertionFacility::isInitialized() const noexcept {
    return readSignature(signature_) == kAlive;
}

void AssertionFacility::notifyApplicationSessionStarted() noexcept {
    if (!initializationFlag_) {
        setOneTimeApplicationInitializationFlag();
    }
}

// Scopes that are open on any thread stay open, because their counters live outside the object.
void AssertionFacility::reinitializeDueToContextChange() noexcept {
    signature_ = kAlive;
    initializationFlag_ = false;
}

// Scopes nest: after two begins and one end the depth is 1, so assertions are still disabled.
bool AssertionFacility::assertionsEnabled() const noexcept {
    return tAssertionsDisabledDepth == 0;
}

bool AssertionFacility::assertionsLogOnlyInUnitTestMode() const noexcept {
    return tAssertionsLogOnlyDepth != 0;
}

void AssertionFacility::beginAssertionsDisabledScope() noexcept {
    ++tAssertionsDisabledDepth;
}

void AssertionFacility::endAssertionsDisabledScope() {
    endScope(tAssertionsDisabledDepth, "The 'assertions disabled' counter was already 0 when this "
                                       "method was called! Ignoring the attempt to set it.");
}

void AssertionFacility::beginAssertionsLogOnlyInUnitTestScope() noexcept {
    ++tAssertionsLogOnlyDepth;
}

void AssertionFacility::endAssertionsLogOnlyInUnitTestScope() {
    endScope(tAssertionsLogOnlyDepth, "The 'assertions log-only' counter was already 0 when this "
                                      "method was called! Ignoring the attempt to set it.");
}

// The host is called through a plain pointer with no check, so it must outlive every use of this
// facility.
bool AssertionFacility::areAssertionsProcessedSynchronously() const {
    return host_->areAssertionsProcessedSynchronously();
}

bool AssertionFacility::ProcessFailedCppAssertion(AssertionTypeEnum, const char*,
                                                  DebugContextReference&&, win::DWORD,
                                                  AssertionArgumentsProvidedEnum, std::string&&) {
    return false;
}

InitialAssertionProcessingResults AssertionFacility::InitialProcessingForFailedAssertion(
    AssertionTypeEnum, const char*, DebugContextReference&, win::DWORD,
    AssertionArgumentsProvidedEnum, const std::string&) {
    return {};
}

// The third text is left empty and askTheUser is not consulted. A default initial result therefore
// comes out with IGNORE_AND_CONTINUE.
FinalAssertionProcessingResults AssertionFacility::ReportAndRequestActionForFailedAssertion(
    const InitialAssertionProcessingResults& results, bool) {
    return FinalAssertionProcessingResults{results.title, results.text, {}, results.action};
}

DefaultsAndOverridesForAssertionAction
AssertionFacility::GetDefaultsAndOverridesForAssertionAction(AssertionActionEnum defaultAction,
                                                             bool firstFlag, bool secondFlag,
                                                             bool thirdFlag, bool fourthFlag) {
    return host_->GetDefaultsAndOverridesForAssertionAction(defaultAction, firstFlag, secondFlag,
                                                            thirdFlag, fourthFlag);
}

bool AssertionFacility::ExecuteFinalActionForFailedAssertion(
    DebugContextReference&, win::DWORD, const std::string&,
    const FinalAssertionProcessingResults&) {
    return false;
}

} // namespace KelvoAssertion

// The constructor only stores two addresses, which lets constinit hold: the object is ready before
// any dynamic initializer runs, including those in other source files.
constinit KelvoAssertion::AssertionFacility
    gGlobalAssertionFacility(gCorvanePlatformUtilitiesHolder.platform,
                             gCorvaneAssertionFacilityHostHolder.host);
