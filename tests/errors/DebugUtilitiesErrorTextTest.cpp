/*
 * Checks how formatLastErrorDisplayString turns an error code into text, with and without its
 * label, and that the call leaves the thread's own last error alone, both when it returns and when
 * it throws.
 */
#include "errors/DebugUtilities.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

struct ErrorTextCase {
    win::DWORD code;
    bool withLabel;
    const char* expected;
};

// The system texts end in a blank (line breaks become blanks), which stays.
TEST(FormatLastErrorDisplayString, DescribesCodesWithAndWithoutTheLabel) {
    // Code 0 gets no number, and its label ends in a colon. Other codes get " = " after the label
    // and the number in decimal and hexadecimal; one without a system text reads "Unknown value".
    const ErrorTextCase cases[] = {
        {0, false, "The operation completed successfully. "},
        {0, true, "GetLastError(): The operation completed successfully. "},
        {26, false, "The specified disk or diskette cannot be accessed.  (26/0x1a)"},
        {26, true,
         "GetLastError() = The specified disk or diskette cannot be accessed.  (26/0x1a)"},
        {0xDEADBEEF, false, "Unknown value (3735928559/0xdeadbeef)"},
        {0xDEADBEEF, true, "GetLastError() = Unknown value (3735928559/0xdeadbeef)"},
    };
    for (const ErrorTextCase& c : cases) {
        // 1234 is none of the codes in the table, so a call that stored its argument as the last
        // error would be noticed.
        win::SetLastError(1234);
        EXPECT_EQ(DebugUtilities::formatLastErrorDisplayString(c.code, c.withLabel), c.expected)
            << "code " << c.code << (c.withLabel ? " with" : " without") << " the label";
        EXPECT_EQ(win::GetLastError(), 1234u) << "code " << c.code;
    }
}

TEST(FormatLastErrorDisplayString, KeepsTheLastErrorWhenTheConversionFails) {
    corvane::testing::ScopedUnitTestScope unitTest;
    win::machine::ScopedFailure failure("WideCharToMultiByte", win::ERROR_NOT_ENOUGH_MEMORY);
    win::SetLastError(77);
    // The strict narrowing reports Windows' refusal inside a unit-test scope.
    EXPECT_THROW(DebugUtilities::formatLastErrorDisplayString(5, true), std::runtime_error);
    // The injected failure has its own error code, so 77 must be restored even when the call
    // leaves by an exception.
    EXPECT_EQ(win::GetLastError(), 77u);
}

} // namespace
