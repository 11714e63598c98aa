/*
 * Checks the texts made on the way to a throw: the message formatted from the arguments, and the
 * log string of a throw site. Messages are read back from a really thrown exception, so the whole
 * path from format string to catcher is covered. Both parts also check that making the text leaves
 * the thread's last error alone.
 */
#include "errors/DebugContextCopy.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/kernel/LastError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

template <class... Args>
std::string messageOfThrow(const char* format, const Args&... args) {
    try {
        kelvoThrow<CPExceptionOutOfRange>(
            KELVO_THROW_SITE("CPExceptionOutOfRange", "ThrowMessageTest::messageOfThrow"), format,
            args...);
    } catch (const CPExceptionOutOfRange& e) {
        // The std::string result copies the text while the exception still exists; a pointer into
        // it would dangle after the handler.
        return e.getExceptionMessage();
    }
    return "no exception";
}

TEST(ThrowMessage, IsFormattedByTheLibraryEngine) {
    EXPECT_EQ(messageOfThrow("Index %d is out of range (%s)", 7, std::string("x")),
              "Index 7 is out of range (x)");
    // "%lx" reads 32 bits, as the Windows runtime's long.
    EXPECT_EQ(messageOfThrow("mask %08lx", std::int32_t{-1}), "mask ffffffff");
    // Even without arguments the format goes through the engine, so a literal percent sign must be
    // doubled.
    EXPECT_EQ(messageOfThrow("100%% done"), "100% done");
}

TEST(ThrowMessage, ABadFormatStillThrowsWithTheEngineFailureText) {
    win::SetLastError(5);
    // Two placeholders but one argument. The part formatted before the failure, "Index 7 and ", is
    // kept, and the failure text with the original format follows it.
    const std::string message = messageOfThrow("Index %d and %d", 7);
    EXPECT_TRUE(message.starts_with("Index 7 and Caught CPExceptionInvalidArgument: Issue with "
                                    "arguments or this format string: 'Index %d and %d'.\n\n"))
        << message;
    EXPECT_EQ(win::GetLastError(), 5u);
}

// The noexcept mark is a field and not a constructor argument, so it is set before the copy is
// taken.
DebugContextCopy location(bool isNoexcept) {
    DebugContextReference reference("src/text/Thing.cpp", 12, "Thing::doIt", 8);
    reference.isNoexcept = isNoexcept;
    return DebugContextCopy(reference);
}

TEST(DebugContextCopyLogString, NamesFileLineAndFunction) {
    win::SetLastError(42);
    EXPECT_EQ(location(false).getLogString(), "src/text/Thing.cpp (line 12) in Thing::doIt");
    EXPECT_EQ(location(true).getLogString(),
              "src/text/Thing.cpp (line 12) in Thing::doIt (noexcept)");
    EXPECT_EQ(win::GetLastError(), 42u);
}

TEST(DebugContextCopyLogString, TextsWithPercentSignsStayAsTheyAre) {
    // File and function names are inserted as data, so "%d" and "%s" in them must not be read as
    // placeholders.
    const DebugContextCopy copy(DebugContextReference("100%d.cpp", 1, "f<%s>", 8));
    EXPECT_EQ(copy.getLogString(), "100%d.cpp (line 1) in f<%s>");
}

} // namespace
