/*
 * Checks how a formatting fault becomes text in the output buffer: first whatever was printed
 * before the fault, then the exception's type, the format string and the exception's own text. The
 * expected ending comes from running formatWorkerMayThrow with the same arguments, so the tests do
 * not spell out its wording. Inside a ScopedUnitTestScope the fault also leaves SafeFormatWorker
 * as a std::runtime_error, after the buffer has been written.
 */
#include "text/format/SafeFormatWorker.h"

#include "errors/ExceptionClasses.h"
#include "platform/kernel/LastError.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using Buffer = InternalKelvoCP::FormatStringBuffer<1024>;
using corvane::testing::ScopedUnitTestScope;

namespace {

// The log text of the exception the workers raise for this format and
// arguments, taken from a run of the workers alone.
template <class... Args>
std::string workerFaultText(const char* format, const Args&... args) {
    // The partial output in this buffer is dropped, as only the exception's text is wanted. If
    // nothing is thrown, the returned words make the caller's comparison fail.
    Buffer scratch;
    try {
        InternalKelvoCP::formatWorkerMayThrow(scratch, format, args...);
    } catch (const CPException& e) {
        return e.getLogString();
    }
    return "no exception";
}

template <class... Args>
std::string safelyFormatted(const char* format, const Args&... args) {
    Buffer buffer;
    InternalKelvoCP::SafeFormatWorker(buffer, format, args...);
    return std::string(buffer.getText());
}

std::string middle(const std::string& format) {
    return ": Issue with arguments or this format string: '" + format + "'.\n\n";
}

TEST(SafeFormatWorker, GivesThePartialTextThenTheFailureText) {
    // The four faults stop at different points. A surplus argument is noticed after all of "abc"
    // is out, and a missing one at its directive, after "a ". Text given to %d is still printed,
    // as "<ab", before the refusal, so the ">" never appears. A star width stops before its
    // directive prints anything.
    EXPECT_EQ(safelyFormatted("abc", 1),
              "abcCaught CPExceptionTooManyArguments" + middle("abc") + workerFaultText("abc", 1));
    EXPECT_EQ(safelyFormatted("a %d b"),
              "a Caught CPExceptionInvalidArgument" + middle("a %d b") + workerFaultText("a %d b"));
    EXPECT_EQ(safelyFormatted("<%d>", "ab"), "<abCaught CPExceptionInvalidArgument" +
                                                 middle("<%d>") + workerFaultText("<%d>", "ab"));
    EXPECT_EQ(safelyFormatted("n=%*d", 5), "n=Caught CPExceptionInvalidArgument" + middle("n=%*d") +
                                               workerFaultText("n=%*d", 5));
}

TEST(SafeFormatWorker, SucceedsWithoutAFailureText) {
    EXPECT_EQ(safelyFormatted(""), "");
    EXPECT_EQ(safelyFormatted("%s=%d", "x", 3), "x=3");
}

TEST(SafeFormatWorker, NullFormatGivesTheNullFormatText) {
    const std::string text = safelyFormatted(static_cast<const char*>(nullptr), 1);
    EXPECT_EQ(text, "Caught CPExceptionInvalidArgument: A null format string was supplied!\n\n" +
                        workerFaultText(static_cast<const char*>(nullptr), 1));
}

TEST(SafeFormatWorker, OutputPastTheInlineRoomIsKeptBeforeTheFailure) {
    // 3000 characters exceed the 1024 that Buffer is declared with, so the text must survive
    // growth before the missing %d argument raises the fault.
    const std::string longText(3000, 'q');
    const std::string text = safelyFormatted("%s and %d", longText);
    EXPECT_EQ(text, longText + " and Caught CPExceptionInvalidArgument" + middle("%s and %d") +
                        workerFaultText("%s and %d", longText));
}

TEST(SafeFormatWorker, KeepsTheLastErrorValueOnEveryWayOut) {
    // 1234 is a marker that each call below must leave in place: a success, a missing argument, a
    // parser fault and an exception that escapes.
    win::SetLastError(1234);
    (void)safelyFormatted("%s=%d", "x", 3);
    EXPECT_EQ(win::GetLastError(), 1234u);
    (void)safelyFormatted("%s=%d", "x");
    EXPECT_EQ(win::GetLastError(), 1234u);
    (void)safelyFormatted("%wd", 1); // the parser's fault goes through a reported throw
    EXPECT_EQ(win::GetLastError(), 1234u);
    {
        // The inner block ends the scope before the last error is read again, so the scope's own
        // clean-up is covered too.
        ScopedUnitTestScope scope;
        Buffer buffer;
        EXPECT_THROW(InternalKelvoCP::SafeFormatWorker(buffer, "abc", 1), std::runtime_error);
    }
    EXPECT_EQ(win::GetLastError(), 1234u);
}

TEST(SafeFormatWorker, InsideAUnitTestScopeTheReportThrowsAfterTheText) {
    ScopedUnitTestScope scope;
    Buffer buffer;
    try {
        InternalKelvoCP::SafeFormatWorker(buffer, "abc", 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The same failure text is expected twice: behind a prefix in what(), and behind the
        // partial output "abc" in the buffer.
        const std::string failure =
            "Caught CPExceptionTooManyArguments" + middle("abc") + workerFaultText("abc", 1);
        EXPECT_EQ(std::string(e.what()), "SafeFormatWorker() Error: " + failure);
        EXPECT_EQ(buffer.getText(), "abc" + failure);
    }
}

struct NullWhat : std::exception {
    const char* what() const noexcept override { return nullptr; }
};

struct DescriptionCase {
    const char* label;
    std::function<void()> raise;
    std::string expected;
};

// The rows of the failure description, each raised as the workers could.
TEST(SafeFormatWorker, DescribesEachKindOfException) {
    const std::vector<DescriptionCase> cases = {
        {"bad_alloc", [] { throw std::bad_alloc(); },
         "Caught std::bad_alloc" + middle("fmt") + "bad allocation"},
        {"derived from bad_alloc", [] { throw std::bad_array_new_length(); },
         "Caught std::bad_alloc" + middle("fmt") + "bad allocation"},
        {"length_error", [] { throw std::length_error("too long"); },
         "Caught std::length_error" + middle("fmt") + "too long"},
        {"null what", [] { throw NullWhat(); },
         "Caught (anonymous namespace)::NullWhat" + middle("fmt") + "<none>"},
        {"not a std::exception", [] { throw 42; }, "Caught <unknown>" + middle("fmt") + "<none>"},
    };
    for (const DescriptionCase& c : cases) {
        Buffer buffer;
        try {
            // The description is built from the exception being handled, so the append call has to
            // stay inside the catch block.
            c.raise();
        } catch (...) {
            InternalKelvoCP::appendFailureTextForCurrentException(buffer, "fmt");
        }
        EXPECT_EQ(buffer.getText(), c.expected) << c.label;
    }
}

} // namespace
