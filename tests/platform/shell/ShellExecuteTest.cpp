// ShellExecuteExW: the open and runas verbs start the program with its
// parameters, runas only after the scripted user's consent, every start and
// prompt recorded in desktop.log; malformed requests are refused before
// anything runs.
#include "platform/shell/ShellExecute.h"

#include "platform/WinError.h"
#include "platform/desktop/MessageBox.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/machine/DesktopScript.h"
#include "platform/machine/FaultInjection.h"
#include "support/FreshMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Turns each char into one UTF-16 unit without decoding, so it suits ASCII text such as the test
// paths.
std::u16string widen(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// Lives as long as the tests run, so requests can keep its c_str() pointer.
const std::u16string kProgram = widen(CORVANE_EXIT_OR_HANG);

// The started program reports its arguments in a file in the machine folder. That file shows what
// was passed, and its absence shows that nothing ran.
class ShellExecuteTest : public corvane::testing::FreshMachineTest {
protected:
    // The variable has to be set before a start, because the child takes its environment from this
    // process. Clearing the scripted answers lets a prompt fall back to its default button.
    void SetUp() override {
        argvFile_ = machineFolder() / "argv.out";
        setenv("EXIT_OR_HANG_ARGV_OUT", argvFile_.c_str(), 1);
        win::machine::clearScriptedDesktopAnswers();
    }
    // The environment belongs to the whole process, so a variable left set would reach the
    // children of later tests.
    void TearDown() override {
        unsetenv("EXIT_OR_HANG_ARGV_OUT");
        win::machine::clearScriptedDesktopAnswers();
    }

    // Stores the pointers without copying, so the strings must outlive the call. The default mask
    // keeps the process handle, which finish then needs.
    static SHELLEXECUTEINFOW request(LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                     ULONG mask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC) {
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = mask;
        info.lpVerb = verb;
        info.lpFile = file;
        info.lpParameters = parameters;
        info.nShow = SW_HIDE;
        return info;
    }

    // Waits for the kept process and closes its handle; its exit code.
    static DWORD finish(HANDLE process) {
        // Ten seconds bound the wait, so a child that hangs fails the check instead of blocking
        // the run. These are EXPECTs, so the handle is closed even then.
        EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(process, &code));
        EXPECT_TRUE(CloseHandle(process));
        return code;
    }

    // A log that does not exist reads as an empty string, which the tests of refused requests
    // compare against.
    std::string desktopLog() const {
        std::ifstream in(machineFolder() / "desktop.log", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // The arguments the child received; waits (bounded) for a child whose
    // handle was not kept to write them.
    std::vector<std::string> childArguments(bool wait = false) const {
        // At most 500 rounds of 10 ms, about five seconds, ending early once the file exists.
        // Without wait the loop is skipped, which suits callers that have already seen the child
        // end through finish.
        for (int round = 0; wait && round < 500 && !std::filesystem::exists(argvFile_); ++round) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ifstream in(argvFile_, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::vector<std::string> arguments;
        std::string current;
        // Each argument ends with a NUL, so the bytes "--exit", NUL, "7", NUL give two entries. An
        // empty argument is kept as an empty string, and bytes after the last NUL are dropped.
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

    std::filesystem::path argvFile_;
};

TEST_F(ShellExecuteTest, OpenStartsTheProgramWithItsParametersAndKeepsTheHandle) {
    // A null verb acts as open, and verbs are matched without regard to case. The cast gives the
    // null entry the same type as the others, which the braced list needs to deduce one element
    // type.
    for (LPCWSTR verb : {static_cast<LPCWSTR>(nullptr), u"open", u"OPEN"}) {
        SHELLEXECUTEINFOW info = request(verb, kProgram.c_str(), u"--exit 7 \"two words\"");
        ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
        // By the old convention of this field, values up to 32 are error codes and larger ones
        // mean success.
        EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
        ASSERT_NE(info.hProcess, nullptr);
        // Code 7 can only come from a child that read its parameters. Waiting here also means the
        // child has ended before its argument file is read.
        EXPECT_EQ(finish(info.hProcess), 7u);
        // The quoted pair arrives as one argument, without its quotes.
        EXPECT_THAT(childArguments(), ElementsAre("--exit", "7", "two words"));
    }
    const std::string log = desktopLog();
    EXPECT_THAT(log, HasSubstr("=== ShellExecute "));
    EXPECT_THAT(log, HasSubstr("Verb: open\n"));
    EXPECT_THAT(log, HasSubstr("Parameters: --exit 7 \"two words\"\n"));
    EXPECT_THAT(log, Not(HasSubstr("=== Consent")));
}

TEST_F(ShellExecuteTest, WithoutNoCloseProcessTheHandleIsClosedAndTheProgramStillRuns) {
    // The mask leaves out SEE_MASK_NOCLOSEPROCESS, so there is no handle to wait on and the
    // argument file has to be polled for.
    SHELLEXECUTEINFOW info = request(u"open", kProgram.c_str(), u"--exit 0", SEE_MASK_NOASYNC);
    ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
    EXPECT_EQ(info.hProcess, nullptr);
    EXPECT_THAT(childArguments(true), ElementsAre("--exit", "0"));
}

TEST_F(ShellExecuteTest, RunAsAsksForConsentAndRunsAsTheCallerWhenGiven) {
    // No answer is scripted, so the prompt takes its default button, Yes. The mixed-case verb is
    // logged as "runas".
    SHELLEXECUTEINFOW info = request(u"RunAs", kProgram.c_str(), u"--exit 3");
    ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
    EXPECT_EQ(finish(info.hProcess), 3u);
    const std::string log = desktopLog();
    EXPECT_THAT(log, HasSubstr("=== Consent "));
    EXPECT_THAT(log, HasSubstr("Caption: User Account Control\n"));
    // The macro is a string literal, so it joins with its neighbours into one expected line.
    EXPECT_THAT(log, HasSubstr("| Program: " CORVANE_EXIT_OR_HANG "\n"));
    EXPECT_THAT(log, HasSubstr("| Parameters: --exit 3\n"));
    EXPECT_THAT(log, HasSubstr("Answer: 6 (Yes, default button)"));
    EXPECT_THAT(log, HasSubstr("Verb: runas\n"));
    // The prompt comes first: nothing starts before the user has answered.
    EXPECT_LT(log.find("=== Consent"), log.find("=== ShellExecute"));
}

TEST_F(ShellExecuteTest, RunAsRefusedStartsNothingAndReportsCancelled) {
    for (int refusal : {IDNO, IDCANCEL, 0}) {
        // Each round scripts its own answer just before the call that asks for it.
        win::machine::scriptDesktopAnswers({refusal});
        SHELLEXECUTEINFOW info = request(u"runas", kProgram.c_str(), u"--exit 0");
        // Clears the last error, so that a cancelled code left by the round before cannot pass for
        // this one.
        SetLastError(0);
        EXPECT_FALSE(ShellExecuteExW(&info)) << refusal;
        EXPECT_EQ(GetLastError(), ERROR_CANCELLED) << refusal;
        EXPECT_EQ(info.hProcess, nullptr);
        EXPECT_LE(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    }
    // Read after all three rounds, so one look covers every refusal: prompts were logged, but no
    // start.
    const std::string log = desktopLog();
    EXPECT_THAT(log, HasSubstr("Answer: 7 (No, scripted)"));
    EXPECT_THAT(log, Not(HasSubstr("=== ShellExecute")));
    EXPECT_FALSE(std::filesystem::exists(argvFile_));
}

TEST_F(ShellExecuteTest, TheWindowStateIsRecordedWithTheStart) {
    struct Case {
        int show;
        const char* recorded;
    };
    // The two expected lines differ, so what the first round logged cannot satisfy the second.
    for (const Case& c : {Case{SW_HIDE, "Window: hidden (SW_HIDE)\n"},
                          Case{SW_SHOWNORMAL, "Window: shown (nShow 1)\n"}}) {
        SHELLEXECUTEINFOW info = request(u"open", kProgram.c_str(), u"--exit 0");
        info.nShow = c.show;
        ASSERT_TRUE(ShellExecuteExW(&info));
        finish(info.hProcess);
        EXPECT_THAT(desktopLog(), HasSubstr(c.recorded));
    }
}

TEST_F(ShellExecuteTest, AStructureOfAnotherSizeIsRefused) {
    // A null request is refused with the same error as a wrong size, without being read.
    EXPECT_FALSE(ShellExecuteExW(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // With 8-byte pointers the structure takes 112 bytes. The neighbours 111 and 113 show that the
    // size must match exactly: neither a smaller nor a larger structure is accepted.
    for (DWORD size : {0u, 60u, 104u, 111u, 113u, 120u}) {
        SHELLEXECUTEINFOW info = request(u"open", kProgram.c_str(), u"--exit 0");
        info.cbSize = size;
        SetLastError(0);
        EXPECT_FALSE(ShellExecuteExW(&info)) << size;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER) << size;
    }
    EXPECT_FALSE(std::filesystem::exists(argvFile_));
}

TEST_F(ShellExecuteTest, RequestsThatNameNoProgramAreRefusedBeforeAnyPrompt) {
    const std::filesystem::path document = machineFolder() / "notes.txt";
    std::ofstream(document) << "text";
    // These strings are named variables because the table below holds only pointers into them.
    const std::u16string documentPath = widen(document.string());
    const std::u16string missing = widen((machineFolder() / "missing.exe").string());
    // Put between quotes on a command line, this name would close its own quotes early: "program"
    // --exit 0 "" reads as a program with arguments. A file name holding a quote is therefore
    // refused as invalid.
    const std::u16string quoted = kProgram + u"\" --exit 0 \"";
    struct Case {
        const char* name;
        LPCWSTR verb;
        LPCWSTR file;
        ULONG mask;
        DWORD error;
    };
    const ULONG keep = SEE_MASK_NOCLOSEPROCESS;
    // All cases but the first use runas, so a check made after the prompt would leave a consent
    // entry in the log. The document does exist, which sets its error apart from that of the
    // missing program.
    for (const Case& c : {
             Case{"unknown verb", u"print", kProgram.c_str(), keep, ERROR_NO_ASSOCIATION},
             Case{"no file", u"runas", nullptr, keep, ERROR_FILE_NOT_FOUND},
             Case{"empty file", u"runas", u"", keep, ERROR_FILE_NOT_FOUND},
             Case{"missing program", u"runas", missing.c_str(), keep, ERROR_FILE_NOT_FOUND},
             Case{"a document", u"runas", documentPath.c_str(), keep, ERROR_NO_ASSOCIATION},
             Case{"a quote in the file", u"runas", quoted.c_str(), keep, ERROR_INVALID_NAME},
             Case{"an unknown mask", u"runas", kProgram.c_str(), keep | 0x4, ERROR_NOT_SUPPORTED},
         }) {
        SHELLEXECUTEINFOW info = request(c.verb, c.file, u"--exit 0", c.mask);
        SetLastError(0);
        EXPECT_FALSE(ShellExecuteExW(&info)) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        EXPECT_EQ(info.hProcess, nullptr) << c.name;
        EXPECT_LE(reinterpret_cast<INT_PTR>(info.hInstApp), 32) << c.name;
    }
    // One look after the loop covers all cases: neither a prompt nor a start was logged.
    EXPECT_EQ(desktopLog(), "");
    EXPECT_FALSE(std::filesystem::exists(argvFile_));
}

TEST_F(ShellExecuteTest, AnArmedFailureIsReported) {
    // The armed error shows up twice: as the last error, and as the matching code of 32 or less in
    // hInstApp.
    win::machine::ScopedFailure failure("ShellExecuteExW", ERROR_ACCESS_DENIED);
    SHELLEXECUTEINFOW info = request(u"open", kProgram.c_str(), u"--exit 0");
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), SE_ERR_ACCESSDENIED);
}

} // namespace
