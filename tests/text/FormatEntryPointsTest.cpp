/*
 * Formats text through the entry points that return CPString and CXString and checks three
 * promises: the rendered characters, the failure text, and an unchanged last-error value. A fault
 * inside formatting normally does not reach the caller; what was written so far is returned with a
 * message that quotes the format. Inside a ScopedUnitTestScope the plain entry point throws
 * instead, while the one that keeps the last error still returns text.
 */
#include "text/format/InternalKelvoCP.h"

#include "platform/kernel/LastError.h"
#include "support/FreshMachine.h"
#include "text/CPStringSizes.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using corvane::testing::ScopedUnitTestScope;
using InternalKelvoCP::formatToCPString;
using InternalKelvoCP::formatToCPStringKeepingLastError;

namespace {

std::string text(const CPString& value) {
    return value.utf8StdString();
}

// Follows directly on the text written before the fault, and is itself followed by the format
// string, a quote and a full stop.
const char* const kFailurePrefix = "Caught CPExceptionInvalidArgument: Issue with arguments or "
                                   "this format string: '";

TEST(FormatEntryPoints, RenderCPStringAndStrictlyTypedArguments) {
    const CPString ab("ab");
    EXPECT_EQ(text(formatToCPString("%s=%d", ab, 5)), "ab=5");
    EXPECT_EQ(text(formatToCPString("[%5s|%-4S]", ab, ab)), "[   ab|ab  ]");
    // The length is given because a plain literal would end at the NUL. The formatter has to carry
    // all three characters, which makes five with the brackets.
    EXPECT_EQ(text(formatToCPString("<%s>", CPString(std::string("a\0b", 3)))),
              std::string("<a\0b>", 5));
    EXPECT_EQ(text(formatToCPString("%s of %u", SizeCodePoints32(7), SizeRawBytes32(9))), "7 of 9");
    EXPECT_EQ(text(formatToCPString("a%cb", '\0')), std::string("a\0b", 3));
}

// The argument is written before the mismatch is reported, so the result starts with n=ab. The
// full stop after %d is not reached; the message follows at once.
TEST(FormatEntryPoints, TextUnderDecimalIsWrittenThenRefused) {
    const std::string result = text(formatToCPString("n=%d.", CPString("ab")));
    EXPECT_TRUE(result.starts_with(std::string("n=ab") + kFailurePrefix + "n=%d.'.\n\n")) << result;
    EXPECT_NE(result.find("character: d"), std::string::npos) << result;

    // A size type counts as text under %d as well, although the test above renders one under %s
    // and another under %u.
    const std::string size = text(formatToCPString("%d", SizeCodePoints32(3)));
    EXPECT_TRUE(size.starts_with(std::string("3") + kFailurePrefix)) << size;
}

TEST(FormatEntryPoints, CXStringResultHoldsTheSameCharactersInUtf16) {
    const CXString wide =
        InternalKelvoCP::formatToCXString("%s \xC3\xA9t\xC3\xA9 %d \xE2\x82\xAC", "\xC3\x84", 5);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(wide)), u"\u00C4 \u00E9t\u00E9 5 \u20AC");
    const CXString cut = InternalKelvoCP::formatToCXString("a%cb", '\0');
    // Reading through the pointer stops at the first NUL, so only the a before it is compared.
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(cut)), u"a");
    // The call below lacks its second argument, so the value has to survive the failure path too.
    win::SetLastError(1234);
    (void)InternalKelvoCP::formatToCXString("%d %d", 1);
    EXPECT_EQ(win::GetLastError(), 1234u);
}

TEST(FormatEntryPoints, EmptyFormatGivesAnEmptyResult) {
    win::SetLastError(77);
    EXPECT_EQ(text(formatToCPString("")), "");
    EXPECT_EQ(text(formatToCPStringKeepingLastError("")), "");
    EXPECT_EQ(win::GetLastError(), 77u);
}

// Covers a long argument, a long padding (4999 spaces and one digit) and text that follows a long
// piece, none of which may be cut.
TEST(FormatEntryPoints, LongResultsComeBackWhole) {
    const std::string long5000(5000, 'x');
    EXPECT_EQ(text(formatToCPString("%s", long5000)), long5000);
    EXPECT_EQ(text(formatToCPStringKeepingLastError("%5000d", 1)), std::string(4999, ' ') + "1");
    const std::string withTail = text(formatToCPString("%s|%s", long5000, CPString("end")));
    EXPECT_EQ(withTail, long5000 + "|end");
}

// The call is stored, not its result, so that it runs only after the test has set the last-error
// value.
struct EntryPointCall {
    const char* label;
    std::function<std::string()> call;
};

// Successful calls and calls whose formatting fails inside (a reported throw of
// the parser, a runtime failure, a surplus argument), through each entry point.
std::vector<EntryPointCall> lastErrorCalls() {
    return {
        {"success", [] { return text(formatToCPString("%s %d %.1f", "a", 1, 2.0)); }},
        {"success, keeping", [] { return text(formatToCPStringKeepingLastError("%s", "a")); }},
        {"parser fault", [] { return text(formatToCPString("%wd", 1)); }},
        {"parser fault, keeping", [] { return text(formatToCPStringKeepingLastError("%5y", 1)); }},
        {"runtime fault", [] { return text(formatToCPString("%n", 1)); }},
        {"wide text", [] { return text(formatToCPString("%s|%S", u"\u00E9", CXString(u"x"))); }},
        {"wide text that cannot be narrowed",
         [] { return text(formatToCPString("%s", u"\xD800")); }},
        {"wide text through the runtime", [] { return text(formatToCPString("%5s", u"\xD800")); }},
        {"text under %d", [] { return text(formatToCPString("%d", std::string("ab"))); }},
        {"missing argument", [] { return text(formatToCPString("%d %d", 1)); }},
        {"null format",
         [] { return text(formatToCPString(static_cast<const char*>(nullptr), 1)); }},
        {"surplus argument, keeping",
         [] { return text(formatToCPStringKeepingLastError("abc", 1)); }},
        {"safe worker",
         [] {
             // The worker is called directly with its own buffer here, so this case does not pass
             // through an entry point.
             InternalKelvoCP::FormatBuffer buffer;
             InternalKelvoCP::SafeFormatWorker(buffer, "%d %d", 1);
             return std::string(buffer.getText());
         }},
    };
}

TEST(FormatEntryPoints, KeepTheLastErrorValue) {
    for (const EntryPointCall& c : lastErrorCalls()) {
        // Set anew for each case, so a call that changes the value fails under its own label only.
        win::SetLastError(1234);
        (void)c.call();
        EXPECT_EQ(win::GetLastError(), 1234u) << c.label;
    }
}

// With no argument for %d, the text before it is kept and the b after it is dropped.
TEST(FormatEntryPoints, OutsideAUnitTestScopeAFaultBecomesText) {
    const std::string result = text(formatToCPString("a %d b"));
    EXPECT_TRUE(result.starts_with(std::string("a ") + kFailurePrefix + "a %d b'.\n\n")) << result;
}

TEST(FormatEntryPoints, InsideAUnitTestScopeOnlyTheKeepingEntryPointStaysQuiet) {
    ScopedUnitTestScope scope;
    win::SetLastError(1234);
    EXPECT_THROW((void)formatToCPString("a %d b"), std::runtime_error);
    // The value has to survive even when the call is left by an exception.
    EXPECT_EQ(win::GetLastError(), 1234u);

    std::string kept;
    EXPECT_NO_THROW(kept = text(formatToCPStringKeepingLastError("a %d b")));
    EXPECT_TRUE(kept.starts_with(std::string("a ") + kFailurePrefix)) << kept;
    EXPECT_EQ(win::GetLastError(), 1234u);
}

} // namespace
