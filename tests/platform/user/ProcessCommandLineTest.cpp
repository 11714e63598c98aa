/*
 * Checks that a command line can be built from arguments and split back into the same arguments,
 * and that the process's own line can be replaced for a while. The join cases compare the exact
 * text first and then feed it to the splitter, so quoting and splitting have to agree. The
 * replacement is scoped: the own line returns when the scope ends, and pointers handed out earlier
 * keep their text.
 */
#include "platform/kernel/ProcessCommandLine.h"
#include "platform/kernel/CommandLineArguments.h"
#include "platform/kernel/Module.h"
#include "platform/machine/CommandLineControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::u16string ownProgram() {
    win::WCHAR buffer[1024] = {};
    // A null module stands for the running program itself.
    win::GetModuleFileNameW(nullptr, buffer, 1024);
    return buffer;
}

TEST(ProcessCommandLineTest, OwnLineNamesTheProgramInWindowsForm) {
    const std::vector<std::u16string> arguments =
        win::CommandLineArguments::split(win::GetCommandLineW());
    ASSERT_FALSE(arguments.empty());
    // Tests run the program by its absolute path, so argv[0] becomes Z:\...
    EXPECT_EQ(arguments.front(), ownProgram());
}

// The arguments and the one line they must be joined to.
struct JoinCase {
    std::vector<std::u16string> arguments;
    std::u16string line;
};

class ProcessCommandLineJoinTest : public ::testing::TestWithParam<JoinCase> {};

TEST_P(ProcessCommandLineJoinTest, JoinsSoThatTheRuntimeSplitGivesTheArgumentsBack) {
    const JoinCase& c = GetParam();
    const std::u16string line = win::ProcessCommandLine::join(c.arguments);
    EXPECT_EQ(line, c.line);
    // The exact text alone would not show that the quoting is right; splitting it must also
    // restore empty arguments and backslashes.
    EXPECT_EQ(win::CommandLineArguments::split(line), c.arguments);
}

// Backslashes are doubled only in front of a quote. x\\y stays bare, while in q\"z the one
// backslash becomes two and the quote adds a third. A trailing backslash is doubled as well, or it
// would escape the closing quote. Shell characters mean nothing here; only the spaces cause the
// quotes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessCommandLineJoinTest,
    ::testing::Values(JoinCase{{u"app.exe"}, u"app.exe"},
                      JoinCase{{u"C:\\Program Files\\App.exe", u"/p"},
                               u"\"C:\\Program Files\\App.exe\" /p"},
                      JoinCase{{u"a", u"two words", u""}, u"a \"two words\" \"\""},
                      JoinCase{{u"a", u"say \"hi\""}, u"a \"say \\\"hi\\\"\""},
                      JoinCase{{u"a", u"C:\\dir with space\\"}, u"a \"C:\\dir with space\\\\\""},
                      JoinCase{{u"a", u"x\\\\y", u"q\\\"z"}, u"a x\\\\y \"q\\\\\\\"z\""},
                      JoinCase{{u"a", u"; rm -rf / $(x) | y"}, u"a \"; rm -rf / $(x) | y\""}));

TEST(ProcessCommandLineTest, HarnessLineIsAnsweredExactlyAndOldPointersStayValid) {
    const std::u16string own = win::GetCommandLineW();
    // Kept across the replacement to show that the old text is neither freed nor overwritten.
    const win::WCHAR* before = win::GetCommandLineW();
    {
        win::machine::ScopedProcessCommandLine line(u"rundll32.exe printui.dll,PrintUIEntry /p");
        EXPECT_EQ(std::u16string(win::GetCommandLineW()),
                  u"rundll32.exe printui.dll,PrintUIEntry /p");
        EXPECT_EQ(std::u16string(before), own);
        // Replaces the line a second time inside the scope; the scope must still bring back the
        // own line and not the rundll32 one.
        win::machine::setProcessCommandLine(u"second");
        EXPECT_EQ(std::u16string(win::GetCommandLineW()), u"second");
    }
    EXPECT_EQ(std::u16string(win::GetCommandLineW()), own);
}

} // namespace
