/*
 * Tests the shared report for catch-all handlers in functions that must not throw. A helper throws
 * an object, lets the report run inside the handler and returns the text of whatever the report
 * throws itself. The fixture puts a strict mock host behind the global facility and keeps one
 * location, in which the report leaves its marks. A unit-test scope decides whether out-of-memory
 * and unknown objects escape as std::runtime_error.
 */
#include "errors/ReportAndProcessCurrentException.h"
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
using corvane::testing::ScopedGlobalExceptionFacilityHost;
using corvane::testing::ScopedUnitTestScope;
using ::testing::StrictMock;

// A function that must not throw, with the shared catch-all; returns what the
// report itself threw, if anything.
template <class Throw>
std::string runNoThrowFunction(Throw raise, DebugContextReference& location) {
    // Two levels are needed: the inner handler keeps the exception current while the report runs,
    // and something thrown from a handler is not caught by its own try block.
    try {
        try {
            raise();
        } catch (...) {
            reportAndProcessCurrentException(location);
        }
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "";
}

class ReportAndProcessCurrentExceptionTest : public ::testing::Test {
protected:
    // The host is never asked about a caught exception.
    StrictMock<MockExceptionFacilityHost> host;
    // Declared after host, so it is destroyed first and the saved facility is back before the mock
    // goes away.
    ScopedGlobalExceptionFacilityHost useHost{host};
    DebugContextReference location{"src/p.cpp", 20, "Printer::Close", KC_UTILDLL};
};

TEST_F(ReportAndProcessCurrentExceptionTest, MarksTheSiteNoexceptAndReportsTheException) {
    win::SetLastError(12);
    // The exception carries flags 0 and last error 6, so the flags and the 12 checked below come
    // from the location and the thread.
    const auto raise = [] {
        throw CPExceptionPrinterFailure("ClosePrinter failed", 6,
                                        DebugContextCopy(DebugContextReference("f", 1, "g", 0)));
    };
    EXPECT_EQ(runNoThrowFunction(raise, location), "");
    EXPECT_TRUE(location.isNoexcept);
    EXPECT_EQ(location.flags, KC_UTILDLL | KC_ERR);
    EXPECT_EQ(win::GetLastError(), 12u);
}

TEST_F(ReportAndProcessCurrentExceptionTest,
       InsideAUnitTestScopeOutOfMemoryAndUnknownObjectsThrow) {
    ScopedUnitTestScope scope;
    EXPECT_THAT(runNoThrowFunction([] { throw std::bad_alloc(); }, location),
                ::testing::StartsWith("Exception Caught in 'Printer::Close': Object of "
                                      "std::bad_alloc. Out of memory!"));
    // An int has no what(), so it takes the path for unknown objects. No operation text is given,
    // hence the colon directly after the exclamation mark.
    EXPECT_THAT(runNoThrowFunction([] { throw 42; }, location),
                ::testing::StartsWith("Caught an exception that is NOT derived from "
                                      "std::exception!: From: src/p.cpp\nPrinter::Close().20\n"));
    // An empty result means reported and swallowed; passing the exception on would give "x".
    EXPECT_EQ(runNoThrowFunction([] { throw std::runtime_error("x"); }, location), "");
}

TEST_F(ReportAndProcessCurrentExceptionTest, OutsideAUnitTestScopeNothingEscapes) {
    // The same two objects as in the scope, now swallowed.
    EXPECT_EQ(runNoThrowFunction([] { throw std::bad_alloc(); }, location), "");
    EXPECT_EQ(runNoThrowFunction([] { throw 42; }, location), "");
}

TEST_F(ReportAndProcessCurrentExceptionTest, OutsideAHandlerThereIsNothingToReport) {
    // With no exception being handled, rethrowing would end the process through std::terminate, so
    // the report has to notice this and return before it marks the location.
    reportAndProcessCurrentException(location);
    EXPECT_FALSE(location.isNoexcept);
    EXPECT_EQ(location.flags, KC_UTILDLL);
}

} // namespace
