// Starting programs: the Windows argument rules reach the child's argv, no
// shell is ever involved, and exit codes, waits and handles behave as on
// Windows.
#include "platform/kernel/ProcessCreation.h"
#include "platform/WinError.h"
#include "platform/kernel/EnvironmentBlock.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/machine/FaultInjection.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace win;
using namespace std::string_literals;

// Runs a helper program that writes the arguments it received to a file, and compares that file
// with what Windows' rules would give. SetUp names the file in an environment variable that the
// child inherits, run starts a command line and waits for its end, and only then can echoed read
// the arguments back. Other tests call the functions directly to check handles, exit codes, error
// codes, the process list and environment blocks. widen, used to build the command lines, turns
// each byte into one UTF-16 unit and so suits ASCII text only.
std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

class ProcessCreationTest : public corvane::testing::FreshMachineTest {
protected:
    void SetUp() override {
        outFile_ = machineFolder() / "argv.out";
        setenv("ARGV_ECHO_OUT", outFile_.c_str(), 1);
        // The helper exits with the number in this variable, so one left over from outside would
        // spoil the tests that expect 0.
        unsetenv("ARGV_ECHO_EXIT");
    }
    void TearDown() override { unsetenv("ARGV_ECHO_OUT"); }

    // Starts the command line and waits for it; the exit code.
    DWORD run(std::u16string commandLine, LPCWSTR application = nullptr,
              LPVOID environment = nullptr, DWORD flags = 0) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION information{};
        // The call wants a writable command line, which is why run takes its own copy.
        if (CreateProcessW(application, commandLine.data(), nullptr, nullptr, FALSE, flags,
                           environment, nullptr, &startup, &information) == FALSE) {
            // A fatal assertion cannot be used in a function that returns a value. The failure is
            // recorded instead, and ~0u matches none of the exit codes that the tests expect.
            ADD_FAILURE() << "CreateProcessW failed with " << GetLastError();
            return ~0u;
        }
        EXPECT_EQ(WaitForSingleObject(information.hProcess, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &code));
        CloseHandle(information.hThread);
        CloseHandle(information.hProcess);
        return code;
    }

    // Each argument ends with a zero byte, so an empty one survives as an empty string: the bytes
    // 00 78 00 give "" and "x". Bytes after the last zero are dropped, and a missing file gives an
    // empty list.
    std::vector<std::string> echoed() const {
        std::ifstream in(outFile_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> arguments;
        std::string current;
        for (const char c : bytes) {
            if (c == '\0') {
                arguments.push_back(current);
                current.clear();
            } else {
                current += c;
            }
        }
        return arguments;
    }

    std::filesystem::path outFile_;
};

struct SplitCase {
    const char* arguments; // the command line after the program name
    std::vector<std::string> expected;
};

TEST_F(ProcessCreationTest, ArgumentsReachTheChildAsWindowsSplitsThem) {
    // Backslashes count only in front of a quote. An even number gives half as many and the quote
    // opens or closes: a\\"b c" d becomes a\b c and d. An odd number gives half of the rest and a
    // literal quote: a\\\"b becomes a\"b. Elsewhere they stay, as in a\\b. Two quotes inside a
    // quoted part give one quote. In the last case the shell's characters are plain text.
    const SplitCase cases[] = {
        {R"(a b   c)", {"a", "b", "c"}},
        {R"("a b" c)", {"a b", "c"}},
        {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},
        {R"(a\"b)", {R"(a"b)"}},
        {R"(a\\"b c" d)", {R"(a\b c)", "d"}},
        {R"(a\\\"b)", {R"(a\"b)"}},
        {R"("a ""quoted"" b")", {R"(a "quoted" b)"}},
        {R"("" x)", {"", "x"}},
        {R"("trailing\\")", {R"(trailing\)"}},
        {R"(ab"c d"e)", {"abc de"}},
        {"tab\tsep", {"tab", "sep"}},
        {R"(; echo injected | cat $(id) `id` && x)",
         {";", "echo", "injected", "|", "cat", "$(id)", "`id`", "&&", "x"}},
    };
    const std::string program = CORVANE_ARGV_ECHO;
    for (const SplitCase& test : cases) {
        // Without this, a helper that wrote nothing could pass on the output of the case before.
        std::filesystem::remove(outFile_);
        // The program is quoted so that a blank in its path would not split it.
        EXPECT_EQ(run(widen("\"" + program + "\" " + test.arguments)), 0u) << test.arguments;
        EXPECT_EQ(echoed(), test.expected) << test.arguments;
    }
}

TEST_F(ProcessCreationTest, ANameEndingInExeFindsTheLinuxProgram) {
    // The suffix is added to the helper's Linux path without quotes; the single argument "one"
    // shows that it was taken as part of the program's name.
    const std::string program = std::string(CORVANE_ARGV_ECHO) + ".exe one";
    EXPECT_EQ(run(widen(program)), 0u);
    EXPECT_EQ(echoed(), std::vector<std::string>{"one"});
}

TEST_F(ProcessCreationTest, ABareNameIsSearchedOnThePath) {
    const std::filesystem::path folder = std::filesystem::path(CORVANE_ARGV_ECHO).parent_path();
    // Copied into a string because the pointer from getenv may not survive the setenv that
    // follows.
    const std::string savedPath = std::getenv("PATH");
    setenv("PATH", (folder.string() + ":" + savedPath).c_str(), 1);
    const DWORD code = run(u"corvane-argv-echo two");
    // Put back before the expectations. run records its failures without leaving the test, so this
    // line is reached even when the start fails.
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(echoed(), std::vector<std::string>{"two"});
}

TEST_F(ProcessCreationTest, ACommandLineRunsOnlyTheNamedProgram) {
    const std::filesystem::path marker = machineFolder() / "shell-ran";
    // Three ways in which a shell would create the marker: a second command, a pipe and a command
    // substitution.
    const std::string line = "\"" + std::string(CORVANE_ARGV_ECHO) + "\" x; touch " +
                             marker.string() + " | touch " + marker.string() + " $(touch " +
                             marker.string() + ")";
    EXPECT_EQ(run(widen(line)), 0u);
    EXPECT_FALSE(std::filesystem::exists(marker));
    // The semicolon stays attached to the argument, where a shell would have taken it as a
    // separator.
    EXPECT_EQ(echoed().front(), "x;");
}

TEST_F(ProcessCreationTest, TheEnvironmentBlockIsTheChildsWholeEnvironment) {
    // Each entry ends with a zero and one more zero ends the block; the s suffix keeps the zeros
    // inside the literal. The output variable must be repeated because the block replaces the
    // inherited environment. The entry that begins with '=' has the form in which Windows keeps a
    // drive's current folder, and it must not upset the others.
    const std::u16string block =
        u"ARGV_ECHO_OUT=" + widen(outFile_.string()) + u"\0ARGV_ECHO_EXIT=7\0=C:=C:\\\0"s + u'\0';
    // SetUp removed the exit variable from the test's own environment, so the 7 can only come from
    // the block.
    EXPECT_EQ(run(u"\"" + widen(CORVANE_ARGV_ECHO) + u"\" z", nullptr,
                  const_cast<char16_t*>(block.data()), CREATE_UNICODE_ENVIRONMENT),
              7u);
    EXPECT_EQ(echoed(), std::vector<std::string>{"z"});
}

TEST_F(ProcessCreationTest, TheExitCodeIsStillActiveWhileTheProcessRunsAndKeptAfter) {
    std::u16string line = u"/bin/sleep 5";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &information));
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(information.hProcess, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // The thread handle follows the process: it is not signalled while the program runs and is
    // signalled once it has ended.
    EXPECT_EQ(WaitForSingleObject(information.hThread, 0), WAIT_TIMEOUT);
    // A second handle, opened by id, has to see the same end and the same exit code as the one
    // that creation returned.
    HANDLE opened = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, information.dwProcessId);
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(TerminateProcess(information.hProcess, 42));
    // Ending a process need not be complete when the call returns, so the wait comes before the
    // code is read.
    EXPECT_EQ(WaitForSingleObject(opened, 5000), WAIT_OBJECT_0);
    for (HANDLE handle : {information.hProcess, opened}) {
        EXPECT_TRUE(GetExitCodeProcess(handle, &code));
        EXPECT_EQ(code, 42u);
    }
    EXPECT_EQ(WaitForSingleObject(information.hThread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForInputIdle(information.hProcess, 1000), WAIT_FAILED);
    for (HANDLE handle : {information.hProcess, information.hThread, opened}) {
        EXPECT_TRUE(CloseHandle(handle));
    }
    // The variable still holds the old handle value, which must no longer be accepted after the
    // close.
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ProcessCreationTest, FailuresAreReportedWithWindowsErrors) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION information{};
    std::u16string missing = u"no-such-program-here --x";
    EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, &startup, &information));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    std::u16string sleeper = u"/bin/sleep 0";
    // The program exists, so the error can only be about the missing starting folder.
    EXPECT_FALSE(CreateProcessW(nullptr, sleeper.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                u"C:\\no\\such\\folder", &startup, &information));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    {
        // The command line is valid and no folder is given, so the error can only be the injected
        // one. The braces limit how long the failure object lives.
        machine::ScopedFailure failure("CreateProcessW", ERROR_ACCESS_DENIED);
        EXPECT_FALSE(CreateProcessW(nullptr, sleeper.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                    nullptr, &startup, &information));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProcessCreationTest, TheProcessListHoldsThisProcessAndNamesItsProgram) {
    std::vector<DWORD> ids(4096);
    DWORD bytes = 0;
    // The size is given and answered in bytes, 4 for each id, hence the factor here and the
    // division below.
    ASSERT_TRUE(K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * 4), &bytes));
    ids.resize(bytes / 4);
    const DWORD self = static_cast<DWORD>(getpid());
    EXPECT_NE(std::find(ids.begin(), ids.end(), self), ids.end());
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, self);
    ASSERT_NE(process, nullptr);
    WCHAR name[260] = {};
    const DWORD length = K32GetModuleBaseNameW(process, nullptr, name, 260);
    EXPECT_EQ(std::u16string(name, length), u"corvane-tests-platform");
    // Room for five characters gives four and a terminator, and the answered length leaves the
    // terminator out.
    WCHAR shortName[5] = {};
    EXPECT_EQ(K32GetModuleBaseNameW(process, nullptr, shortName, 5), 4u);
    EXPECT_EQ(std::u16string(shortName), u"corv");
    CloseHandle(process);
    // A list that is too long for the buffer is still a success: the answer is 8 bytes, the whole
    // buffer, and only that hints that there may be more.
    DWORD two[2] = {};
    ASSERT_TRUE(K32EnumProcesses(two, sizeof two, &bytes));
    EXPECT_EQ(bytes, sizeof two);
}

TEST(EnvironmentBlockTest, HoldsTheMachineVariablesSortedAndRefusesAnUnknownToken) {
    LPVOID block = nullptr;
    ASSERT_TRUE(CreateEnvironmentBlock(&block, nullptr, FALSE));
    std::vector<std::u16string> entries;
    // Steps over each entry and its terminator; the empty string after the last entry ends the
    // block.
    for (const auto* entry = static_cast<const char16_t*>(block); *entry != u'\0';) {
        entries.emplace_back(entry);
        entry += entries.back().size() + 1;
    }
    // Sorting puts this variable first. The 16 characters are its name and the equals sign.
    EXPECT_EQ(entries.front().substr(0, 16), u"ALLUSERSPROFILE=");
    EXPECT_NE(std::find(entries.begin(), entries.end(), u"SystemRoot=C:\\Windows"), entries.end());
    EXPECT_TRUE(DestroyEnvironmentBlock(block));
    // The same pointer again: the second call must refuse it and not free the block twice.
    EXPECT_FALSE(DestroyEnvironmentBlock(block));
    // Starts as a value that is not null, so the check below proves that a failed call clears it.
    LPVOID refused = reinterpret_cast<LPVOID>(1);
    EXPECT_FALSE(CreateEnvironmentBlock(&refused, reinterpret_cast<HANDLE>(0x1234), FALSE));
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace
