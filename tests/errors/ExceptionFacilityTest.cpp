/*
 * Tests how the exception facility handles an exception about to be thrown and one already caught.
 * A throw notice asks the host whether to break into a debugger, while a caught exception is
 * reported without the host. A strict mock host makes each unplanned question a failure. Inside a
 * ScopedUnitTestScope the behaviour changes: the host is not asked, and out-of-memory or unknown
 * objects come back as std::runtime_error. Many tests plant a last-error value first, because the
 * facility must leave a defined one behind.
 */
#include "errors/ExceptionFacility.h"
#include "errors/ExceptionClasses.h"
#include "errors/MockExceptionFacilityHost.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/kernel/LastError.h"

#include "support/FreshMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

using corvane::testing::MockExceptionFacilityHost;
using corvane::testing::ScopedUnitTestScope;
using ::testing::_;
using ::testing::HasSubstr;
using ::testing::Invoke;
using ::testing::Return;
using ::testing::StrEq;
using ::testing::StrictMock;

// The flags lack KC_ERR on purpose, so finding it afterwards shows that the report added it.
DebugContextReference catchSite() {
    return DebugContextReference("src/a.cpp", 12, "A::close", KC_UTILDLL);
}

// The facility is built on the host, so the host is declared first: it is constructed before the
// facility and destroyed after it.
class ExceptionFacilityTest : public ::testing::Test {
protected:
    StrictMock<MockExceptionFacilityHost> host;
    ExceptionFacility facility{gGlobalPlatformUtilitiesRef, host};
};

TEST_F(ExceptionFacilityTest, ThrowNoticeAsksTheHostAndRestoresTheSavedLastError) {
    std::string seenText;
    // The two actions allow exactly two calls. The first changes the last error to 77 and answers
    // true, the second answers false, and both answers must come back as the result of the notice.
    EXPECT_CALL(host, allowForExceptionDebugOnThrow(StrEq("CPExceptionOutOfRange"), _))
        .WillOnce(Invoke([&](const char*, const char* text) {
            seenText = text;
            win::SetLastError(77);
            return true;
        }))
        .WillOnce(Return(false));
    // A named object, since the facility adds KC_ERR to the caller's context through the rvalue
    // reference and the test reads the flags afterwards.
    DebugContextReference context("src/x.cpp", 40, "X::f", KC_UTILDLL);
    win::SetLastError(99);

    // Three last-error values compete: 99 on the thread, 77 from the host and the 5 passed in. The
    // 5 must be in the text and on the thread at the end. The message arrives ready made, so its
    // percent signs must not be formatted again.
    EXPECT_TRUE(facility.allowForExceptionDebug("CPExceptionOutOfRange", "50% of 7 is %d", 5,
                                                std::move(context)));
    EXPECT_EQ(win::GetLastError(), 5u);
    EXPECT_EQ(context.flags, KC_UTILDLL | KC_ERR);
    EXPECT_THAT(seenText, HasSubstr("From: src/x.cpp\nX::f().40\n"));
    EXPECT_THAT(seenText, HasSubstr("Last err (might be unrelated): Access is denied.  (5/0x5)\n"));
    EXPECT_THAT(seenText,
                ::testing::EndsWith("\nMessage> *Throwing* CPExceptionOutOfRange: 50% of 7 is %d"));

    EXPECT_FALSE(facility.allowForExceptionDebug("CPExceptionOutOfRange", "m", 6,
                                                 DebugContextReference(context)));
    EXPECT_EQ(win::GetLastError(), 6u);
}

TEST_F(ExceptionFacilityTest, ThrowNoticeInsideAUnitTestScopeAnswersFalseWithoutAskingTheHost) {
    ScopedUnitTestScope scope;
    DebugContextReference context("src/x.cpp", 40, "X::f", KC_REGISTRY);
    win::SetLastError(99);
    // No call is expected on the strict mock, so asking it would fail. The notice skips the
    // question but still sets the last error to 5 and adds KC_ERR.
    EXPECT_FALSE(
        facility.allowForExceptionDebug("CPExceptionRegistryRequest", "m", 5, std::move(context)));
    EXPECT_EQ(win::GetLastError(), 5u);
    EXPECT_EQ(context.flags, KC_REGISTRY | KC_ERR);
}

// Turns the outcome into a string: the text of a std::runtime_error thrown by the report, or "no
// exception" when it returns normally. The exception is handed over as an object, with no handler
// active.
std::string caughtReportFailure(ExceptionFacility& facility, const std::exception& caught) {
    DebugContextReference context = catchSite();
    try {
        facility.reportAndProcessCaughtException(caught, std::move(context), "closing files");
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "no exception";
}

TEST_F(ExceptionFacilityTest, CaughtBadAllocInsideAUnitTestScopeBecomesARuntimeError) {
    ScopedUnitTestScope scope;
    win::SetLastError(42);
    // The text names the function of the catch site but not the operation "closing files". The
    // last error must survive leaving by a throw as well.
    EXPECT_EQ(caughtReportFailure(facility, std::bad_alloc()),
              "Exception Caught in 'A::close': Object of std::bad_alloc. Out of memory!\n\n"
              "Another message will follow with more information, unless memory issues prevent "
              "it from being displayed.");
    EXPECT_EQ(win::GetLastError(), 42u);
    // An ordinary exception is reported and the call returns, even in the scope; if it were thrown
    // on, the result would be "disk gone".
    EXPECT_EQ(caughtReportFailure(facility, std::runtime_error("disk gone")), "no exception");
    EXPECT_EQ(win::GetLastError(), 42u);
}

TEST_F(ExceptionFacilityTest, CaughtExceptionIsReportedWithoutTheHostAndKeepsTheLastError) {
    const CPExceptionReadFile readFailure(
        "short read", 38,
        DebugContextCopy(DebugContextReference("src/f.cpp", 3, "SimpleFile::ReadTheFile", 0)));
    const std::runtime_error runtimeFailure("x");
    const std::bad_alloc outOfMemory;
    // The casts give the braced list one element type; three different pointer types would not
    // deduce.
    for (const std::exception* caught : {static_cast<const std::exception*>(&readFailure),
                                         static_cast<const std::exception*>(&runtimeFailure),
                                         static_cast<const std::exception*>(&outOfMemory)}) {
        // Context and last error are set anew in each pass, so a KC_ERR or a 42 left from the pass
        // before cannot hide a failure. The 38 stored in readFailure must not reach the thread.
        DebugContextReference context = catchSite();
        win::SetLastError(42);
        facility.reportAndProcessCaughtException(*caught, std::move(context), "closing files");
        EXPECT_EQ(win::GetLastError(), 42u) << caught->what();
        EXPECT_EQ(context.flags, KC_UTILDLL | KC_ERR) << caught->what();
    }
}

std::string unknownReportFailure(ExceptionFacility& facility, const std::string& whileText) {
    try {
        facility.reportAndProcessUnknownCaughtException(catchSite(), whileText);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "no exception";
}

TEST_F(ExceptionFacilityTest, UnknownCaughtObjectThrowsOnlyInsideAUnitTestScope) {
    EXPECT_EQ(unknownReportFailure(facility, "closing files"), "no exception");
    // Passed as a named object to show that this path leaves the flags alone, unlike the report of
    // a known exception, which adds KC_ERR.
    DebugContextReference context = catchSite();
    facility.reportAndProcessUnknownCaughtException(std::move(context), "closing files");
    EXPECT_EQ(context.flags, KC_UTILDLL);

    // Holds until the end of the test, so the calls above run outside the scope and those below
    // inside it.
    ScopedUnitTestScope scope;
    win::SetLastError(42);
    // The catch site's context description: its location, then the build, process
    // and system lines.
    EXPECT_THAT(unknownReportFailure(facility, "closing files"),
                ::testing::StartsWith("Caught an exception that is NOT derived from "
                                      "std::exception! During operation: closing files: From: "
                                      "src/a.cpp\nA::close().12\nVer: "));
    // An empty operation text drops the whole "During operation" part, leaving "std::exception!:
    // From:". What follows "Ver: " is not compared.
    EXPECT_THAT(unknownReportFailure(facility, ""),
                ::testing::StartsWith("Caught an exception that is NOT derived from "
                                      "std::exception!: From: src/a.cpp\nA::close().12\nVer: "));
    EXPECT_EQ(win::GetLastError(), 42u);
}

TEST_F(ExceptionFacilityTest, SessionFlagAndReinitialisation) {
    EXPECT_TRUE(facility.isInitialized());
    EXPECT_FALSE(facility.oneTimeApplicationInitializationDone());
    facility.notifyApplicationSessionStarted();
    // A second start is allowed, and the end of a session does not clear the flag: it tells that a
    // session has started once, not that one is running. Reinitialising sets it back.
    facility.notifyApplicationSessionStarted();
    facility.notifyApplicationSessionEnded();
    EXPECT_TRUE(facility.oneTimeApplicationInitializationDone());

    facility.reinitializeDueToContextChange();
    EXPECT_TRUE(facility.isInitialized());
    EXPECT_FALSE(facility.oneTimeApplicationInitializationDone());

    // Reinitialising keeps the host.
    EXPECT_CALL(host, allowForExceptionDebugOnThrow(_, _)).WillOnce(Return(true));
    EXPECT_TRUE(facility.allowForExceptionDebug("C", "m", 0, catchSite()));
}

// Code running during unload asks a facility whose destructor has already run.
TEST_F(ExceptionFacilityTest, ADestroyedFacilityIsNoLongerInitialized) {
    // Raw bytes let the destructor be run by hand while the storage stays in place. An ordinary
    // local would be destroyed a second time at the end of the scope.
    alignas(ExceptionFacility) unsigned char storage[sizeof(ExceptionFacility)];
    auto* destroyed = ::new (storage) ExceptionFacility(gGlobalPlatformUtilitiesRef, host);
    ASSERT_TRUE(destroyed->isInitialized());
    destroyed->~ExceptionFacility();
    EXPECT_FALSE(std::launder(destroyed)->isInitialized());
}

TEST(GlobalExceptionFacility, IsAliveAndItsHostNeverAsksForADebugger) {
    EXPECT_TRUE(gGlobalExceptionFacility.isInitialized());
    win::SetLastError(3);
    // The static function reaches the global facility, whose own host declines. The last error
    // becomes the 8 passed in, not the 3 set before.
    EXPECT_FALSE(CPException::allowForExceptionDebug("CPExceptionOutOfRange", "m", 8, catchSite()));
    EXPECT_EQ(win::GetLastError(), 8u);
}

// The kinds differ in what follows the name: bad_alloc has a fixed text, an empty what() gets a
// filler sentence, and a CPException gets its site and message. Describing must not disturb the
// thread's last error, so 17 is still there after all calls, not the 5 the exception carries.
TEST(ExceptionDescription, DescribesEachKindOfException) {
    win::SetLastError(17);
    EXPECT_EQ(CPException::getExceptionDescription(std::bad_alloc()),
              "Object of std::bad_alloc. Out of memory!");
    EXPECT_EQ(CPException::getExceptionDescription(std::runtime_error("")),
              "Object of std::runtime_error\n\n\tNo additional information available.");
    EXPECT_EQ(CPException::getExceptionDescription(std::runtime_error("x")),
              "Object of std::runtime_error\n\n\tx");
    const CPExceptionOutOfRange outOfRange(
        "Index 7", 5, DebugContextCopy(DebugContextReference("src/s.cpp", 8, "S::at", 0)));
    EXPECT_THAT(CPException::getExceptionDescription(outOfRange),
                ::testing::StartsWith("Object of CPExceptionOutOfRange thrown from:\n\n"
                                      "From: src/s.cpp\nS::at().8\n"));
    EXPECT_THAT(CPException::getExceptionDescription(outOfRange),
                ::testing::EndsWith("\nMessage> Index 7"));
    EXPECT_EQ(win::GetLastError(), 17u);
}

} // namespace
