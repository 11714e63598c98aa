/*
 * Follows a throw from its site to the catcher and checks what arrives: message, flags, numeric
 * code and last error. The reported throw asks the global facility's host before it raises the
 * exception and puts the site's last-error value back afterwards, even if the host changes it or
 * throws. The direct throw skips both the host and the last error. Tests that need a host install
 * a strict mock through a guard, which restores the saved facility when the test ends.
 */
#include "errors/ExceptionClasses.h"
#include "errors/MockExceptionFacilityHost.h"
#include "errors/ReportedThrow.h"
#include "errors/Utf8Exceptions.h"
#include "platform/kernel/LastError.h"

#include "support/FreshMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>

namespace {

using corvane::testing::MockExceptionFacilityHost;
using corvane::testing::ScopedGlobalExceptionFacilityHost;
using ::testing::_;
using ::testing::HasSubstr;
using ::testing::Invoke;
using ::testing::StrEq;
using ::testing::StrictMock;

// The throw path must read the last error before anything else can change it, so callers set it
// directly before this call.
[[noreturn]] void throwOutOfRange(int index) {
    kelvoThrow<CPExceptionOutOfRange>(
        KELVO_THROW_SITE("CPExceptionOutOfRange", "ThrowSequenceTest::throwOutOfRange"),
        "Index %d is out of range", index);
}

TEST(ReportedThrow, CatcherSeesTheLastErrorOfTheSiteAndKcErr) {
    win::SetLastError(5);
    try {
        throwOutOfRange(7);
        // Reached just when nothing was thrown; without it, a site that returned normally would
        // pass the test.
        FAIL() << "no exception";
    } catch (const CPExceptionOutOfRange& e) {
        // Read first in the handler, before other calls could change the thread's value.
        EXPECT_EQ(win::GetLastError(), 5u);
        EXPECT_EQ(e.getLastErrorValue(), 5u);
        EXPECT_STREQ(e.getExceptionMessage(), "Index 7 is out of range");
        EXPECT_STREQ(e.getExceptionLocationFunctionName(), "ThrowSequenceTest::throwOutOfRange");
        // The site supplies KC_UTILDLL and the throw path adds KC_ERR.
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL | KC_ERR);
        EXPECT_EQ(e.getExceptionTypeByNumericCode(), 4);
    }
}

// The host changes the thread's last-error value and asks for a debugger
// break; the break is harmless without a debugger and the throw goes on.
TEST(ReportedThrow, KeepsTheSitesLastErrorWhateverTheHostDoes) {
    StrictMock<MockExceptionFacilityHost> host;
    // Declared after the mock so that it is destroyed before it, and the global facility does not
    // keep a host that is gone.
    ScopedGlobalExceptionFacilityHost useHost(host);
    EXPECT_CALL(host,
                allowForExceptionDebugOnThrow(StrEq("CPExceptionRegistryRequest"),
                                              HasSubstr("*Throwing* CPExceptionRegistryRequest: "
                                                        "RegOpenKeyEx(Run) failed")))
        .WillOnce(Invoke([](const char*, const char*) {
            // 1234 stands for any value a host might leave behind; the catcher must see 5, both on
            // the thread and in the exception.
            win::SetLastError(1234);
            return true;
        }));
    win::SetLastError(5);
    try {
        kelvoThrow<CPExceptionRegistryRequest>(
            KELVO_THROW_SITE_IN("CPExceptionRegistryRequest", "RegistryKey::Open", KC_REGISTRY),
            "RegOpenKeyEx(%s) failed", std::string("Run"));
        FAIL() << "no exception";
    } catch (const CPException& e) {
        EXPECT_EQ(win::GetLastError(), 5u);
        EXPECT_EQ(e.getLastErrorValue(), 5u);
        // KELVO_THROW_SITE_IN adds its category to the library's own, so three flags are set here
        // instead of two.
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL | KC_REGISTRY | KC_ERR);
        EXPECT_EQ(e.getExceptionTypeByNumericCode(), 6);
    }
}

// An exception raised inside the throw path (here by the host, as an
// allocation failure would be) replaces the site's exception, and the site
// still puts its last-error value back.
TEST(ReportedThrow, AFailureInsideTheThrowPathStillRestoresTheLastError) {
    StrictMock<MockExceptionFacilityHost> host;
    ScopedGlobalExceptionFacilityHost useHost(host);
    EXPECT_CALL(host, allowForExceptionDebugOnThrow(StrEq("CPExceptionOutOfRange"), _))
        .WillOnce(Invoke([](const char*, const char*) -> bool {
            win::SetLastError(1234);
            throw std::bad_alloc();
        }));
    win::SetLastError(5);
    // The catcher gets bad_alloc and not CPExceptionOutOfRange, since the failure happens before
    // the site's own exception is raised.
    EXPECT_THROW(throwOutOfRange(3), std::bad_alloc);
    EXPECT_EQ(win::GetLastError(), 5u);
}

TEST(ReportedThrow, InsideAUnitTestScopeTheHostIsNotAsked) {
    StrictMock<MockExceptionFacilityHost> host;
    ScopedGlobalExceptionFacilityHost useHost(host);
    corvane::testing::ScopedUnitTestScope scope;
    win::SetLastError(2);
    // The strict mock has no expectation, so a single question to it fails the test. The exception
    // itself is still thrown.
    EXPECT_THROW(throwOutOfRange(1), CPExceptionOutOfRange);
    EXPECT_EQ(win::GetLastError(), 2u);
}

TEST(ReportedThrow, CarriesTheExtraValueOfItsClass) {
    try {
        // The carried value stands between the site and the format string, so it is not taken for
        // a format argument.
        kelvoThrowCarrying<utf8::CPExceptionInvalidUtf8>(
            KELVO_THROW_SITE("CPExceptionInvalidUtf8", "utf8::next"), std::uint8_t{0xC0},
            "Invalid UTF-8 lead octet");
        FAIL() << "no exception";
    } catch (const utf8::CPExceptionInvalidUtf8& e) {
        EXPECT_EQ(e.octet(), 0xC0u);
        EXPECT_STREQ(e.getExceptionMessage(), "Invalid UTF-8 lead octet");
    }
}

TEST(DirectThrow, HasNoLastErrorAndOnlyTheLibraryCategory) {
    StrictMock<MockExceptionFacilityHost> host;
    ScopedGlobalExceptionFacilityHost useHost(host);
    // The 9 must not show up in the exception: a direct throw stores 0 whatever the thread holds.
    win::SetLastError(9);
    try {
        // File, line and function are given by hand instead of through a site macro, and the flags
        // stay without KC_ERR.
        kelvoThrowDirect<CPExceptionTooManyArguments>(__FILE__, __LINE__, "fmt", "too many");
        FAIL() << "no exception";
    } catch (const CPException& e) {
        EXPECT_EQ(e.getLastErrorValue(), 0u);
        EXPECT_EQ(e.getExceptionDebugContext().flags(), KC_UTILDLL);
        EXPECT_EQ(e.getExceptionTypeByNumericCode(), 99);
        EXPECT_STREQ(e.getExceptionMessage(), "too many");
    }
}

} // namespace
