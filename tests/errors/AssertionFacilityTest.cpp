/*
 * Exercises the assertion facility from its nested scopes up to the processing of a failed
 * assertion. The scope tests share the global facility and its per-thread counters, so each has to
 * leave the main thread's counters at 0 for the next one. The lifecycle and processing tests build
 * facilities of their own around a mocked host, which shows what is passed on to the host and what
 * the facility answers by itself. The flat functions are checked last and need no facility object.
 */
#include "errors/AssertionFacility.h"
#include "hosting/CorvanePlatformUtilities.h"

#include "support/FreshMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

namespace {

using namespace KelvoAssertion;
using corvane::testing::ScopedUnitTestScope;
using ::testing::Return;

// Read while this file's statics are built, before any test (or any
// initialisation code of the library) runs.
const bool kInitializedDuringStaticInitialisation = gGlobalAssertionFacility.isInitialized();

// Stands in for the host that a facility consults. A plain mock returns default values for calls
// without an expectation, such as false for a bool, while the StrictMock used further down turns
// such calls into failures.
class MockAssertionHost : public IAssertionFacilityHost {
public:
    MOCK_METHOD(bool, areAssertionsProcessedSynchronously, (), (const, override));
    MOCK_METHOD(DefaultsAndOverridesForAssertionAction, GetDefaultsAndOverridesForAssertionAction,
                (AssertionActionEnum, bool, bool, bool, bool), (override));
    MOCK_METHOD(AssertionActionEnum, requestAssertionAction,
                (const InitialAssertionProcessingResults&, bool), (override));
};

// The two texts are compared character by character with what() below, so a change of wording in
// the library has to be made here as well.
constexpr const char* kDisabledMessage =
    "Assertion Internals: The 'assertions disabled' counter was already 0 when this method was "
    "called! Ignoring the attempt to set it.";
constexpr const char* kLogOnlyMessage =
    "Assertion Internals: The 'assertions log-only' counter was already 0 when this method was "
    "called! Ignoring the attempt to set it.";

TEST(AssertionFacility, TheGlobalFacilityIsAliveBeforeAnyCodeRuns) {
    EXPECT_TRUE(kInitializedDuringStaticInitialisation);
    EXPECT_TRUE(gGlobalAssertionFacility.isInitialized());
    // The global facility answers true here, whereas a facility built around a mock repeats
    // whatever that mock returns.
    EXPECT_TRUE(gGlobalAssertionFacility.areAssertionsProcessedSynchronously());
}

TEST(AssertionFacilityScopes, DisabledScopesNest) {
    AssertionFacility& facility = gGlobalAssertionFacility;
    EXPECT_TRUE(facility.assertionsEnabled());
    facility.beginAssertionsDisabledScope();
    facility.beginAssertionsDisabledScope();
    facility.endAssertionsDisabledScope();
    // Two begins and one end leave the count at 1, so assertions are still off; a plain flag would
    // already have been cleared by the first end.
    EXPECT_FALSE(facility.assertionsEnabled());
    facility.endAssertionsDisabledScope();
    EXPECT_TRUE(facility.assertionsEnabled());
}

TEST(AssertionFacilityScopes, LogOnlyScopesNest) {
    AssertionFacility& facility = gGlobalAssertionFacility;
    EXPECT_FALSE(facility.assertionsLogOnlyInUnitTestMode());
    facility.beginAssertionsLogOnlyInUnitTestScope();
    facility.beginAssertionsLogOnlyInUnitTestScope();
    facility.endAssertionsLogOnlyInUnitTestScope();
    // The same counting applies to the log-only mode: 2 - 1 = 1 keeps it on, and the second end
    // brings it to 0.
    EXPECT_TRUE(facility.assertionsLogOnlyInUnitTestMode());
    facility.endAssertionsLogOnlyInUnitTestScope();
    EXPECT_FALSE(facility.assertionsLogOnlyInUnitTestMode());
    EXPECT_TRUE(facility.assertionsEnabled()) << "the two counters are separate";
}

// An unmatched end is tolerated here because no ScopedUnitTestScope is alive; the next test makes
// the same calls inside one and expects exceptions.
TEST(AssertionFacilityScopes, EndingAScopeThatIsNotOpenIsIgnoredOutsideAUnitTestScope) {
    AssertionFacility& facility = gGlobalAssertionFacility;
    EXPECT_NO_THROW(facility.endAssertionsDisabledScope());
    EXPECT_NO_THROW(facility.endAssertionsLogOnlyInUnitTestScope());
    // The counters stayed at 0: one begin is undone by one end.
    facility.beginAssertionsDisabledScope();
    facility.beginAssertionsLogOnlyInUnitTestScope();
    facility.endAssertionsDisabledScope();
    facility.endAssertionsLogOnlyInUnitTestScope();
    EXPECT_TRUE(facility.assertionsEnabled());
    EXPECT_FALSE(facility.assertionsLogOnlyInUnitTestMode());
}

TEST(AssertionFacilityScopes, EndingAScopeThatIsNotOpenThrowsInsideAUnitTestScope) {
    AssertionFacility& facility = gGlobalAssertionFacility;
    // The scope lives until the end of the test, so both unmatched ends below run inside it and
    // must throw.
    ScopedUnitTestScope unitTest;
    try {
        facility.endAssertionsDisabledScope();
        FAIL() << "no exception for the disabled counter";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), kDisabledMessage);
    }
    try {
        facility.endAssertionsLogOnlyInUnitTestScope();
        FAIL() << "no exception for the log-only counter";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), kLogOnlyMessage);
    }
    // The throwing calls must leave both counters at 0; a count below 0 would upset the scopes of
    // later tests, which use the same global facility.
    EXPECT_TRUE(facility.assertionsEnabled());
    EXPECT_FALSE(facility.assertionsLogOnlyInUnitTestMode());
}

TEST(AssertionFacilityScopes, EachThreadHasItsOwnCounters) {
    AssertionFacility& facility = gGlobalAssertionFacility;
    facility.beginAssertionsDisabledScope();
    // Each variable starts with the opposite of its expected value, so a thread that failed to
    // assign it would be noticed.
    bool otherEnabledAtStart = false;
    bool otherLogOnlyAtStart = true;
    bool otherEnabledInItsScope = true;
    std::thread other([&] {
        otherEnabledAtStart = facility.assertionsEnabled();
        otherLogOnlyAtStart = facility.assertionsLogOnlyInUnitTestMode();
        // These two scopes are deliberately left open when the thread ends, to show that they do
        // not reach the main thread's count.
        facility.beginAssertionsDisabledScope();
        facility.beginAssertionsDisabledScope();
        otherEnabledInItsScope = facility.assertionsEnabled();
    });
    // Joining first makes the thread's writes visible here and lets the results be read without a
    // data race.
    other.join();
    EXPECT_TRUE(otherEnabledAtStart);
    EXPECT_FALSE(otherLogOnlyAtStart);
    EXPECT_FALSE(otherEnabledInItsScope);
    // The main thread's own count is still 1. With one shared counter it would be 3 by now, and
    // the single end below would leave 2 instead of 0.
    EXPECT_FALSE(facility.assertionsEnabled());
    facility.endAssertionsDisabledScope();
    EXPECT_TRUE(facility.assertionsEnabled()) << "the other thread's two scopes are its own";
}

TEST(AssertionFacilityLifecycle, SessionFlagReinitialisationAndDestruction) {
    MockAssertionHost host;
    // Raw aligned storage lets the test run the destructor by hand and still look at the bytes
    // afterwards. An ordinary local object would be destroyed a second time at the end of the
    // block.
    alignas(AssertionFacility) unsigned char storage[sizeof(AssertionFacility)];
    auto* facility =
        new (storage) AssertionFacility(gCorvanePlatformUtilitiesHolder.platform, host);
    EXPECT_TRUE(facility->isInitialized());
    EXPECT_FALSE(facility->oneTimeApplicationInitializationDone());
    facility->notifyApplicationSessionStarted();
    facility->notifyApplicationSessionEnded();
    // The flag outlives the session: ending the session does not clear it, but the
    // reinitialisation below does.
    EXPECT_TRUE(facility->oneTimeApplicationInitializationDone());
    // The prepare step comes before the reinitialisation. Afterwards the facility counts as
    // initialised again, but its one-time application initialisation is open until another session
    // starts.
    facility->prepareToReinitializeDueToContextChange();
    facility->reinitializeDueToContextChange();
    EXPECT_TRUE(facility->isInitialized());
    EXPECT_FALSE(facility->oneTimeApplicationInitializationDone());
    facility->notifyApplicationSessionStarted();
    EXPECT_TRUE(facility->oneTimeApplicationInitializationDone());

    EXPECT_CALL(host, areAssertionsProcessedSynchronously()).WillOnce(Return(false));
    EXPECT_FALSE(facility->areAssertionsProcessedSynchronously()) << "the host answers";

    facility->~AssertionFacility();
    // Unload-time code reads the signature of a destroyed facility.
    EXPECT_FALSE(std::launder(facility)->isInitialized());
}

TEST(AssertionFacilityLifecycle, MoveAssignmentTakesTheOtherFacilitysStateAndHost) {
    MockAssertionHost first;
    MockAssertionHost second;
    AssertionFacility target(gCorvanePlatformUtilitiesHolder.platform, first);
    AssertionFacility source(gCorvanePlatformUtilitiesHolder.platform, second);
    // Only the source has seen a session start, so a set flag in the target can only have come
    // from the assignment.
    source.notifyApplicationSessionStarted();
    target = std::move(source);
    EXPECT_TRUE(target.oneTimeApplicationInitializationDone());
    // If the target still asked the first host, that mock would return false and this expectation
    // would stay unmet.
    EXPECT_CALL(second, areAssertionsProcessedSynchronously()).WillOnce(Return(true));
    EXPECT_TRUE(target.areAssertionsProcessedSynchronously());
}

TEST(AssertionFacilityProcessing, FailedAssertionsTakeTheirDefaults) {
    ::testing::StrictMock<MockAssertionHost> host; // a call to it fails the test
    AssertionFacility facility(gCorvanePlatformUtilitiesHolder.platform, host);
    DebugContextReference location(__FILE__, __LINE__, "AssertionTest", 0);

    // The false result comes without any question to the host, since the strict mock has no
    // expectations.
    EXPECT_FALSE(facility.ProcessFailedCppAssertion(ASSERTION_TYPE_ASSERT, "x > 0",
                                                    DebugContextReference(location), 5,
                                                    ASSERTION_ARGUMENTS_MESSAGE, "message"));

    // The initial processing uses neither the expression nor the message in its results: the three
    // texts come back empty, with the action to ignore and continue and with the user to be asked.
    const InitialAssertionProcessingResults initial = facility.InitialProcessingForFailedAssertion(
        ASSERTION_TYPE_VERIFY, "y", location, 7, ASSERTION_ARGUMENTS_NONE, "text");
    EXPECT_EQ(initial.title, "");
    EXPECT_EQ(initial.text, "");
    EXPECT_EQ(initial.thirdText, "");
    EXPECT_EQ(initial.action, IGNORE_AND_CONTINUE);
    EXPECT_TRUE(initial.askTheUser);

    // All fields are filled in, so the checks below can tell what is carried over: title, text and
    // action are, while the third text comes back empty.
    const InitialAssertionProcessingResults given{"Title", "Body", "Third", THROW_EXCEPTION, true};
    const FinalAssertionProcessingResults final =
        facility.ReportAndRequestActionForFailedAssertion(given, true);
    EXPECT_EQ(final.title, "Title");
    EXPECT_EQ(final.text, "Body");
    EXPECT_EQ(final.thirdText, "");
    EXPECT_EQ(final.action, THROW_EXCEPTION);

    // Even with THROW_EXCEPTION as the final action the call returns false; an exception leaving
    // it would fail the test.
    EXPECT_FALSE(facility.ExecuteFinalActionForFailedAssertion(location, 0, "m", final));
}

TEST(AssertionFacilityProcessing, DefaultsAndOverridesComeFromTheHostUnchanged) {
    MockAssertionHost host;
    AssertionFacility facility(gCorvanePlatformUtilitiesHolder.platform, host);
    // The two actions differ and so do the two flags, so a mix-up within either pair would break
    // the comparison.
    const DefaultsAndOverridesForAssertionAction answer{BREAK_INTO_DEBUGGER, true, THROW_EXCEPTION,
                                                        false};
    // The flags alternate between true and false, so swapping two neighbouring arguments on the
    // way to the host would miss this expectation.
    EXPECT_CALL(
        host, GetDefaultsAndOverridesForAssertionAction(THROW_EXCEPTION, true, false, true, false))
        .WillOnce(Return(answer));
    EXPECT_EQ(facility.GetDefaultsAndOverridesForAssertionAction(THROW_EXCEPTION, true, false, true,
                                                                 false),
              answer);
}

TEST(AssertionFacilityFlatFunctions, AnswerDisabledAndIgnore) {
    EXPECT_FALSE(IsAssertionFacilityEnabledExternImpl());
    EXPECT_EQ(DetermineActionForFailedAssertionExternImpl(nullptr, "expression"),
              IGNORE_AND_CONTINUE);
    // A non-null pointer and an empty expression must give the same answer as null and a filled
    // one.
    int anything = 3;
    EXPECT_EQ(DetermineActionForFailedAssertionExternImpl(&anything, ""), IGNORE_AND_CONTINUE);
}

} // namespace
