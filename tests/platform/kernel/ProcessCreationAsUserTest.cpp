// Starting programs as the user of a token: the child really runs as that
// user's Linux account, a caller that may not change accounts is refused, a
// user without a Linux account is refused, and failures in the child before
// the program starts are reported, not left running.
#include "platform/kernel/ProcessCreationAsUser.h"
#include "platform/WinError.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/EnvironmentBlock.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/security/MachineAccounts.h"
#include "support/ForkedAnswer.h"
#include "support/FreshMachine.h"
#include "support/UserTokens.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using namespace win;
using corvane::testing::kNobodyUid;
using corvane::testing::primaryTokenOf;

// Starts real programs with CreateProcessAsUserW and then looks at the child through its process
// id and handles, to see which ids, environment and exit code it has. A test makes a token, passes
// it to start and closes it itself; start leaves the child's handles in information_, and TearDown
// ends whatever child is named there. information_ has room for one child, so the test that starts
// several at once keeps a record in each thread. Giving a child another user's account needs root,
// and the test of a caller without that right gives it up in a forked process.
class ProcessCreationAsUserTest : public corvane::testing::FreshMachineTest {
protected:
    // A null process handle means that no child was started. The child is ended before the wait
    // because a sleep of 30 seconds would outlast the 10 seconds allowed; if it has already
    // exited, the result of ending it does not matter.
    void TearDown() override {
        if (information_.hProcess != nullptr) {
            TerminateProcess(information_.hProcess, 1);
            WaitForSingleObject(information_.hProcess, 10000);
            CloseHandle(information_.hProcess);
            CloseHandle(information_.hThread);
        }
    }

    // The command line is taken by value because the call wants a writable buffer. The flag says
    // that a given environment block is UTF-16.
    BOOL start(HANDLE token, std::u16string commandLine, LPVOID environment = nullptr,
               LPCWSTR folder = nullptr) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        return CreateProcessAsUserW(token, nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                    CREATE_UNICODE_ENVIRONMENT, environment, folder, &startup,
                                    &information_);
    }

    // Starts out zeroed, which is how TearDown and the refusal test recognise that nothing was
    // started.
    PROCESS_INFORMATION information_{};
};

TEST_F(ProcessCreationAsUserTest, TheChildRunsAsTheTokensLinuxAccount) {
    // Without root the child could not be given another account, so the test stops here with a
    // clear message.
    ASSERT_EQ(::geteuid(), 0u) << "these tests run as root";
    const HANDLE token = primaryTokenOf(kNobodyUid);
    ASSERT_NE(token, nullptr);
    ASSERT_TRUE(start(token, u"/bin/sleep 30")) << GetLastError();
    CloseHandle(token);
    // Linux lists four ids on each of these lines: real, effective, saved and file system. All
    // four must have changed, since a saved id of 0 would let the child become root again. The
    // account's group has the same number as its user, so one list serves both.
    const std::vector<std::uint32_t> all(4, kNobodyUid);
    EXPECT_EQ(corvane::testing::statusIds(information_.dwProcessId, "Uid"), all);
    EXPECT_EQ(corvane::testing::statusIds(information_.dwProcessId, "Gid"), all);
    // Root's supplementary groups are not kept.
    const std::vector<std::uint32_t> groups =
        corvane::testing::statusIds(information_.dwProcessId, "Groups");
    // Only group 0 is ruled out; an empty list passes as well.
    EXPECT_EQ(std::count(groups.begin(), groups.end(), 0u), 0);
}

TEST_F(ProcessCreationAsUserTest, TheUsersEnvironmentBlockIsTheChildsEnvironment) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    LPVOID block = nullptr;
    // FALSE asks for a block that does not take in the caller's own variables.
    ASSERT_TRUE(CreateEnvironmentBlock(&block, token, FALSE));
    ::setenv("CORVANE_CALLER_ONLY", "1", 1);
    // The extra variable is set after the block was built and removed right after the start, so it
    // could reach the child only from the caller's environment. The result is kept and asserted
    // after the clean-up, so a failure leaves neither the variable nor the block behind.
    const BOOL started = start(token, u"/bin/sleep 30", block);
    ::unsetenv("CORVANE_CALLER_ONLY");
    DestroyEnvironmentBlock(block);
    CloseHandle(token);
    ASSERT_TRUE(started) << GetLastError();
    const std::vector<std::string> entries =
        corvane::testing::environmentOf(information_.dwProcessId);
    EXPECT_NE(std::find(entries.begin(), entries.end(), "USERNAME=nobody"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "USERPROFILE=C:\\Users\\nobody"),
              entries.end());
    EXPECT_EQ(std::find(entries.begin(), entries.end(), "CORVANE_CALLER_ONLY=1"), entries.end());
}

TEST_F(ProcessCreationAsUserTest, TheCallersOwnTokenStartsTheProgramAsTheCaller) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &token));
    ASSERT_TRUE(start(token, u"/bin/sleep 30")) << GetLastError();
    CloseHandle(token);
    // Index 1 is the effective id, the one that geteuid answers.
    EXPECT_EQ(corvane::testing::statusIds(information_.dwProcessId, "Uid").at(1), ::geteuid());
}

TEST_F(ProcessCreationAsUserTest, AUserWithoutALinuxAccountIsRefused) {
    // SYSTEM, and a machine user whose uid has no Linux account.
    for (const HANDLE token : {primaryTokenOf(0, true), primaryTokenOf(54321)}) {
        ASSERT_NE(token, nullptr);
        // Counted while the token is open, so an equal count after the refusal means that the
        // failed start left no handle behind.
        const std::size_t before = HandleTable::process().openCount();
        EXPECT_FALSE(start(token, u"/bin/sleep 30"));
        EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_USER);
        // Must stay null, or TearDown would try to end a process that was never started.
        EXPECT_EQ(information_.hProcess, nullptr);
        EXPECT_EQ(HandleTable::process().openCount(), before);
        CloseHandle(token);
    }
}

TEST_F(ProcessCreationAsUserTest, ACallerThatIsNotRootMayNotStartAnotherUsersProgram) {
    const HANDLE daemonUser = primaryTokenOf(1);
    ASSERT_NE(daemonUser, nullptr);
    // The machine folder must be readable by the caller that is not root.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(machineFolder())) {
        ::chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644);
    }
    ::chmod(machineFolder().c_str(), 0755);
    // Giving up root with all three ids cannot be undone, so it happens in a forked child and the
    // test process stays root. The token is made before that, while the caller still has its
    // rights. The answers tell the outcomes apart: 1 when the ids could not be changed, 2 when the
    // start wrongly succeeded, 3 when it failed with another error.
    const int answer = corvane::testing::answerInChild([&] {
        if (::setresuid(kNobodyUid, kNobodyUid, kNobodyUid) != 0) {
            return 1;
        }
        if (start(daemonUser, u"/bin/sleep 30")) {
            return 2;
        }
        return GetLastError() == ERROR_PRIVILEGE_NOT_HELD ? 0 : 3;
    });
    EXPECT_EQ(answer, 0);
    CloseHandle(daemonUser);
}

TEST_F(ProcessCreationAsUserTest, TokensOfTheWrongKindOrAccessAreRefused) {
    const HANDLE primary = primaryTokenOf(kNobodyUid);
    HANDLE impersonation = nullptr;
    // Same user and full access: only the token's type is wrong.
    ASSERT_TRUE(DuplicateTokenEx(primary, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                                 TokenImpersonation, &impersonation));
    HANDLE queryOnly = nullptr;
    // The type is right here, but the handle allows nothing beyond queries.
    ASSERT_TRUE(DuplicateTokenEx(primary, TOKEN_QUERY, nullptr, SecurityImpersonation, TokenPrimary,
                                 &queryOnly));
    // The last two are not tokens at all: a null handle, and a process handle where a token is
    // expected.
    struct Case {
        HANDLE token;
        DWORD error;
    } const cases[] = {
        {impersonation, ERROR_BAD_TOKEN_TYPE},
        {queryOnly, ERROR_ACCESS_DENIED},
        {nullptr, ERROR_INVALID_HANDLE},
        {GetCurrentProcess(), ERROR_INVALID_HANDLE},
    };
    for (const Case& test : cases) {
        EXPECT_FALSE(start(test.token, u"/bin/sleep 30"));
        EXPECT_EQ(GetLastError(), test.error) << test.error;
    }
    CloseHandle(queryOnly);
    CloseHandle(impersonation);
    CloseHandle(primary);
}

TEST_F(ProcessCreationAsUserTest, AFailureInTheChildBeforeTheProgramStartsIsReported) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    // A folder only root may enter: the child, already nobody, cannot.
    const std::filesystem::path closed = machineFolder() / "closed";
    std::filesystem::create_directory(closed);
    ::chmod(closed.c_str(), 0700);
    const std::u16string windowsFolder = closed.u16string(); // a Linux path as it stands
    const std::size_t before = HandleTable::process().openCount();
    // The program itself is fine and root could enter the folder, so the error must come from the
    // child after it has changed accounts and be carried back to the caller.
    EXPECT_FALSE(start(token, u"/bin/sleep 30", nullptr, windowsFolder.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The half-started child must not leave process or thread handles in the table.
    EXPECT_EQ(HandleTable::process().openCount(), before);
    EXPECT_FALSE(start(token, u"no-such-program-anywhere"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    CloseHandle(token);
}

TEST_F(ProcessCreationAsUserTest, TheExitCodeOfAUsersProgramIsRead) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    ASSERT_TRUE(start(token, u"/bin/false")) << GetLastError();
    CloseHandle(token);
    // The wait comes first because a program that is still running has no exit code of its own
    // yet.
    ASSERT_EQ(WaitForSingleObject(information_.hProcess, 10000), WAIT_OBJECT_0);
    // /bin/false exits with 1, so a code that was never filled in stays 0 and fails the test.
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(information_.hProcess, &code));
    EXPECT_EQ(code, 1u);
}

TEST_F(ProcessCreationAsUserTest, ThreadsStartUsersProgramsAtTheSameTime) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    // All six elements exist before the first thread starts and the vector does not grow, so each
    // thread can safely write through a reference to its own element.
    std::vector<DWORD> codes(6, 0);
    std::vector<std::thread> threads;
    for (DWORD& code : codes) {
        threads.emplace_back([&token, &code] {
            STARTUPINFOW startup{};
            startup.cb = sizeof startup;
            PROCESS_INFORMATION information{};
            std::u16string line = u"/bin/false";
            if (CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, nullptr, &startup, &information) == FALSE) {
                // Leaves the code at 0, which the comparison at the end reports as a failure.
                return;
            }
            if (WaitForSingleObject(information.hProcess, 10000) == WAIT_OBJECT_0) {
                GetExitCodeProcess(information.hProcess, &code);
            }
            CloseHandle(information.hThread);
            CloseHandle(information.hProcess);
        });
    }
    // The threads use the token and their codes by reference, so all of them must have ended
    // before the token is closed and the codes are compared.
    for (std::thread& thread : threads) {
        thread.join();
    }
    CloseHandle(token);
    EXPECT_EQ(codes, std::vector<DWORD>(6, 1));
}

TEST_F(ProcessCreationAsUserTest, AnotherProcesssTokenIsOneOfItsLinuxUser) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    ASSERT_TRUE(start(token, u"/bin/sleep 30")) << GetLastError();
    CloseHandle(token);
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, information_.dwProcessId);
    ASSERT_NE(process, nullptr);
    HANDLE childToken = nullptr;
    ASSERT_TRUE(OpenProcessToken(process, TOKEN_QUERY, &childToken)) << GetLastError();
    // Has to hold the TOKEN_USER structure and also the SID that its pointer refers to, which is
    // stored in the same buffer.
    BYTE buffer[256];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(childToken, TokenUser, buffer, sizeof buffer, &size));
    // 68 bytes is the longest a SID can be: 8 bytes of header and 15 parts of 4 bytes.
    const std::optional<Sid> user =
        Sid::fromBytes(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, 68);
    ASSERT_TRUE(user.has_value());
    EXPECT_EQ(user->text(), MachineAccounts::userSidTextOfUid(kNobodyUid));
    CloseHandle(childToken);
    CloseHandle(process);
    // This handle may end the process but not query it, and opening the token needs the query
    // right.
    const HANDLE limited = OpenProcess(PROCESS_TERMINATE, FALSE, information_.dwProcessId);
    EXPECT_FALSE(OpenProcessToken(limited, TOKEN_QUERY, &childToken));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(limited);
}

} // namespace
