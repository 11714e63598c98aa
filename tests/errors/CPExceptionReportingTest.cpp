/*
 * Checks the texts that exceptions produce about themselves and how the debugger hooks behave. One
 * helper builds exceptions with a fixed throw site, so the log text, the what() buffer and the
 * longer description can be compared exactly or against each other. The what() tests work out
 * message lengths that land on the edge of a fixed-size buffer. The debugger tests run the break
 * in child processes, because a break that is not handled would end the test program itself.
 */
#include "errors/DebugUtilities.h"
#include "errors/ExceptionClasses.h"
#include "logging/DebugLoggingCategories.h"
#include "platform/kernel/Debugger.h"
#include "platform/kernel/LastError.h"
#include "text/memory/UtilitiesDllPerThreadStorage.h"

#include "support/TracedChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <regex>
#include <stdexcept>
#include <string>

namespace {

// The default last error 5 appears in expected texts below as "Access is denied.", so changing it
// would break those tests.
CPExceptionOutOfRange outOfRange(std::string message, win::DWORD lastError = 5,
                                 bool isNoexcept = false) {
    DebugContextReference reference("src/text/CPString.cpp", 412, "CPString::at", KC_UTILDLL);
    reference.isNoexcept = isNoexcept;
    return CPExceptionOutOfRange(std::move(message), lastError, DebugContextCopy(reference));
}

// The log text with an empty message; what a message of a given length adds to it.
std::size_t logTextLengthWithoutMessage() {
    // The length holds for the default last error and without the noexcept mark; both change the
    // text, so the buffer tests must keep to the defaults.
    return outOfRange("").getLogString().size();
}

TEST(CPExceptionLogString, NamesClassLocationLastErrorAndMessage) {
    win::SetLastError(99);
    EXPECT_EQ(outOfRange("Index 7 is out of range").getLogString(),
              "CPExceptionOutOfRange thrown from src/text/CPString.cpp (line 412) in CPString::at "
              "('last err' at time of throw: Access is denied.  (5/0x5)): Index 7 is out of range");
    // With last error 0 the system text stands without a number after it, and an empty message
    // still leaves the closing colon and space.
    EXPECT_EQ(outOfRange("", 0, true).getLogString(),
              "CPExceptionOutOfRange thrown from src/text/CPString.cpp (line 412) in CPString::at "
              "(noexcept) ('last err' at time of throw: The operation completed successfully. ): ");
    // Looking up the system text for an error code must not disturb the thread's own last error.
    EXPECT_EQ(win::GetLastError(), 99u);
}

TEST(CPExceptionWhat, ReturnsTheLogTextInItsOwnBuffer) {
    const CPExceptionOutOfRange e = outOfRange("message");
    win::SetLastError(42);
    const char* first = e.what();
    EXPECT_EQ(std::string(first), e.getLogString());
    // Both sides are const char*, so this compares addresses and not texts.
    EXPECT_EQ(e.what(), first) << "the same buffer every time";
    EXPECT_STREQ(first, e.getLogString().c_str()) << "the first pointer still shows the text";
    EXPECT_EQ(win::GetLastError(), 42u);
}

TEST(CPExceptionWhat, AFullBufferKeepsTheLongestWholePrefix) {
    const std::size_t fixed = logTextLengthWithoutMessage();
    // One byte of the buffer is kept for the terminating null.
    const std::size_t room = CPException::kWhatBufferSize - 1;

    // The fixed part plus room - fixed letters gives exactly room bytes, the longest text that is
    // not cut.
    const CPExceptionOutOfRange fits = outOfRange(std::string(room - fixed, 'a'));
    EXPECT_EQ(std::strlen(fits.what()), room);
    EXPECT_EQ(std::string(fits.what()), fits.getLogString());

    // One letter more and the text is cut back to its first room bytes.
    const CPExceptionOutOfRange oneTooMany = outOfRange(std::string(room - fixed + 1, 'a'));
    EXPECT_EQ(std::string(oneTooMany.what()), oneTooMany.getLogString().substr(0, room));

    // A two-byte character across the end is left out whole.
    const CPExceptionOutOfRange straddles =
        outOfRange(std::string(room - fixed - 1, 'a') + "\xc3\xa9" + "tail");
    // The letters end at room - 1 bytes, so only the first byte of the two-byte character would
    // fit. It is dropped, and the result is one byte shorter than the room.
    EXPECT_EQ(std::string(straddles.what()), straddles.getLogString().substr(0, room - 1));
    // One that ends exactly at the end stays.
    const CPExceptionOutOfRange endsThere =
        outOfRange(std::string(room - fixed - 2, 'a') + "\xc3\xa9" + "tail");
    // Here the letters end at room - 2 bytes and the character fills the last two; just the tail
    // is lost.
    EXPECT_EQ(std::string(endsThere.what()), endsThere.getLogString().substr(0, room));
}

struct DescriptionCase {
    const char* name;
    std::string description;
    const char* expected;
};

TEST(CPExceptionDescription, DescribesStandardExceptions) {
    // The descriptions are made while the array is built. An empty what() is replaced by a stock
    // sentence, and bad_alloc has a text of its own.
    const DescriptionCase cases[] = {
        {"bad_alloc", CPException::getExceptionDescription(std::bad_alloc()),
         "Object of std::bad_alloc. Out of memory!"},
        {"runtime_error(\"\")", CPException::getExceptionDescription(std::runtime_error("")),
         "Object of std::runtime_error\n\n\tNo additional information available."},
        {"runtime_error(\"x\")", CPException::getExceptionDescription(std::runtime_error("x")),
         "Object of std::runtime_error\n\n\tx"},
    };
    for (const DescriptionCase& c : cases) {
        EXPECT_EQ(c.description, c.expected) << c.name;
    }
}

TEST(CPExceptionDescription, DescribesACPExceptionByItsThrowSite) {
    const CPExceptionOutOfRange e = outOfRange("Index 7 is out of range");
    const std::string description = CPException::getExceptionDescription(e);
    // The clock moves between the two descriptions: compare them without their times.
    const std::regex time("Time: [^\n]*\n");
    // The last error 5 and the message repeat what outOfRange put into the exception; otherwise
    // the two descriptions could not match.
    const std::string direct = DebugUtilities::getErrorContextAndMessageDescription(
        e.getExceptionDebugContext(), 5, "", "", "Index 7 is out of range");
    EXPECT_EQ(std::regex_replace(description, time, "Time\n"),
              std::regex_replace("Object of CPExceptionOutOfRange thrown from:\n\n" + direct, time,
                                 "Time\n"));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. It stops at "Ver: " because the version that follows is not fixed.
    EXPECT_EQ(description.rfind("Object of CPExceptionOutOfRange thrown from:\n\nFrom: "
                                "src/text/CPString.cpp\nCPString::at().412\nVer: ",
                                0),
              0u)
        << description;
    const std::string end = "\nMessage> Index 7 is out of range";
    EXPECT_EQ(description.substr(description.size() - end.size()), end) << description;
    EXPECT_NE(description.find("Last err (might be unrelated): Access is denied.  (5/0x5)\n"),
              std::string::npos)
        << description;
}

// Before the per-thread storage is initialised the throw site cannot be
// described (its context needs the thread's execution-context stack): the
// description falls back to the exception's what() text.
TEST(CPExceptionDescription, FallsBackToTheWhatTextWhenTheThrowSiteCannotBeDescribed) {
    const CPExceptionOutOfRange e = outOfRange("Index 7 is out of range");
    // The exception is built before the state is changed, so only the description runs without the
    // storage.
    geUtilitiesDllPerThreadStorageInitializedState = UDPTS_UNINITIALIZED;
    const std::string description = CPException::getExceptionDescription(e);
    // The storage is brought back before the check, so a failed comparison does not leave later
    // tests without it.
    UtilitiesDllPerThreadStorage::InitializeDueToProcessAttach();
    EXPECT_EQ(description, std::string("Object of CPExceptionOutOfRange\n\n\t") + e.what());
}

TEST(CPExceptionDescription, KeepsTheLastError) {
    win::SetLastError(31);
    // The results are not needed: one call takes the path for the library's own exceptions, the
    // other the path for standard ones.
    CPException::getExceptionDescription(outOfRange("m"));
    CPException::getExceptionDescription(std::runtime_error("x"));
    EXPECT_EQ(win::GetLastError(), 31u);
}

TEST(KelvoCrtDbgReportHook, HandlesEveryReportAndTouchesNothing) {
    char16_t message[] = u"report";
    for (int type : {0, 1, 2, 3, -1}) {
        int returnValue = 1234;
        // The result is 1 for the usual report types as well as for values such as -1, and the
        // output value keeps its 1234.
        EXPECT_EQ(CPException::KelvoCrtDbgReportHook(type, message, &returnValue), 1)
            << "type " << type;
        EXPECT_EQ(returnValue, 1234) << "type " << type;
    }
    EXPECT_EQ(std::u16string(message), u"report");
    // Null is accepted for both the message and the output value.
    EXPECT_EQ(CPException::KelvoCrtDbgReportHook(0, nullptr, nullptr), 1);
}

// Run in a child of its own: a break taken without a debugger ends the child
// with SIGTRAP instead of letting it exit normally.
TEST(SafeDebugBreak, ReturnsWithoutADebugger) {
    // With a debugger attached the break would really be taken, so the test stops here in that
    // case.
    ASSERT_FALSE(win::IsDebuggerPresent());
    // In this style the child starts the test program afresh instead of carrying on from a fork,
    // which matters when other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 7 can be reached only if the break returns. _Exit ends the child without running
    // exit handlers or static destructors.
    EXPECT_EXIT(
        {
            CPException::SafeDebugBreak();
            std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST(SafeDebugBreak, StopsInAnAttachedDebugger) {
    const auto outcome = corvane::testing::runInTracedChild([] {
        CPException::SafeDebugBreak();
        return 0;
    });
    // No outcome means that the child could not be traced, which says nothing about the break, so
    // the test is skipped.
    if (!outcome) {
        GTEST_SKIP() << "this machine does not allow tracing";
    }
    // Code 0 shows that the child ran on after the trap and returned normally; the trap count
    // shows that the break was taken exactly once.
    EXPECT_EQ(outcome->exitCode, 0);
    EXPECT_EQ(outcome->breakpointTraps, 1);
}

} // namespace
