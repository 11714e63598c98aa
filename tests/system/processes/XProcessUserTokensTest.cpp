// XProcess and user tokens: starting programs as the user of a token with that
// user's own environment (and never the caller's), the held process token,
// and finding an interactive user's token through the user's explorer.exe
// process or the user's active session.
#include "platform/WinError.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessCreationAsUser.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/WaitFunctions.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SessionControl.h"
#include "platform/security/MachineAccounts.h"
#include "support/ExplorerOfUser.h"
#include "support/FreshMachine.h"
#include "support/UserTokens.h"
#include "system/processes/XProcess.h"
#include "system/security/ResourceAccessControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>

namespace {

using namespace win;
using corvane::testing::ExplorerOfUser;
using corvane::testing::kNobodyUid;
using corvane::testing::primaryTokenOf;

CXString sidTextOfUid(std::uint32_t uid) {
    return CXString(MachineAccounts::userSidTextOfUid(uid).c_str());
}

CXString userSidOf(void* token) {
    CXString text;
    ResourceAccessControl::GetUserStringSidFromToken(static_cast<HANDLE>(token), text);
    return text;
}

// Compares whole NAME=value entries, so a variable with the right name and another value does not
// count.
bool contains(const std::vector<std::string>& entries, const std::string& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

class XProcessUserTokensTest : public corvane::testing::FreshMachineTest {};

TEST_F(XProcessUserTokensTest, SpawnProcessAsUserRunsAsTheUserWithTheUsersEnvironment) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    ::setenv("CORVANE_CALLER_ONLY", "1", 1);
    XProcess process;
    // The result is kept and checked later, because a failing ASSERT leaves the test at once and
    // would leave the variable set for the tests after it.
    const int spawned = process.SpawnProcessAsUser(token, CXString(u"/bin/sleep 30"), 0, nullptr);
    ::unsetenv("CORVANE_CALLER_ONLY");
    ASSERT_NE(spawned, 0) << GetLastError();
    const DWORD pid = process.GetProcessInfoPtr()->dwProcessId;
    EXPECT_EQ(corvane::testing::statusIds(pid, "Uid").at(1), kNobodyUid);
    // The 30-second sleep keeps the process alive long enough for its environment to be read from
    // outside.
    const std::vector<std::string> entries = corvane::testing::environmentOf(pid);
    EXPECT_TRUE(contains(entries, "USERNAME=nobody"));
    EXPECT_TRUE(contains(entries, "APPDATA=C:\\Users\\nobody\\AppData\\Roaming"));
    // The variable was set in the caller at the moment of the spawn, so an inherited environment
    // would contain it.
    EXPECT_FALSE(contains(entries, "CORVANE_CALLER_ONLY=1"));
    TerminateProcess(process.GetProcessInfoPtr()->hProcess, 1);
    // The caller's token is left open; the duplicate made for the spawn is not.
    EXPECT_EQ(userSidOf(token).Compare(sidTextOfUid(kNobodyUid)), 0);
    CloseHandle(token);
}

TEST_F(XProcessUserTokensTest, WithoutTheUsersEnvironmentNothingIsStarted) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    // Counted after the token is opened, so the token is in both counts and a duplicate left open
    // by the failed spawn would show.
    const std::size_t before = HandleTable::process().openCount();
    XProcess process;
    {
        // The inner scope limits the forced failure to the spawn; the checks after it run with the
        // call working again.
        const machine::ScopedFailure failure("CreateEnvironmentBlock", ERROR_NOT_ENOUGH_MEMORY);
        EXPECT_EQ(process.SpawnProcessAsUser(token, CXString(u"/bin/sleep 30"), 0, nullptr), 0);
    }
    // The reason must survive the clean-up: closing the duplicate token may not replace the last
    // error that the caller reads.
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(process.GetProcessInfoPtr()->hProcess, nullptr);
    EXPECT_EQ(HandleTable::process().openCount(), before);
    CloseHandle(token);
}

TEST_F(XProcessUserTokensTest, SpawnProcessAsUserAndWaitAnswersTheExitCode) {
    const HANDLE nobody = primaryTokenOf(kNobodyUid);
    XProcess process;
    // /bin/false ends with 1, which shows that the wait ran to the end and passed the real exit
    // code on.
    EXPECT_EQ(process.SpawnProcessAsUserAndWait(nobody, CXString(u"/bin/false"), 0), 1u);
    // The same object is used for the next run, so its handles are closed first.
    process.CloseProcessAndThreadHandles();
    EXPECT_EQ(process.SpawnProcessAsUserAndWait(nobody, CXString(u"/bin/true"), 0), 0u);
    process.CloseProcessAndThreadHandles();
    // A user without a Linux account: nothing runs, the answer is 0.
    const HANDLE system = primaryTokenOf(0, true);
    // /bin/false is used because it cannot end with 0: the 0 here means that nothing ran, and the
    // null process handle confirms it.
    EXPECT_EQ(process.SpawnProcessAsUserAndWait(system, CXString(u"/bin/false"), 0), 0u);
    EXPECT_EQ(process.GetProcessInfoPtr()->hProcess, nullptr);
    CloseHandle(system);
    CloseHandle(nobody);
}

TEST_F(XProcessUserTokensTest, TheHeldProcessTokenIsReplacedAndClosed) {
    XProcess process;
    EXPECT_EQ(process.GetProcessToken(), nullptr);
    void* first = process.CreateProcessToken(TOKEN_QUERY);
    ASSERT_NE(first, nullptr);
    // The object keeps the handle that it returns, so the caller must not close it; the object
    // does that on replacement, on CloseProcessToken or on destruction.
    EXPECT_EQ(process.GetProcessToken(), first);
    EXPECT_EQ(userSidOf(first).Compare(CXString(MachineAccounts::processUserSidText().c_str())), 0);
    void* second = process.CreateProcessToken(TOKEN_QUERY | TOKEN_DUPLICATE);
    ASSERT_NE(second, nullptr);
    // Making the second token closed the first. The check relies on the two handles having
    // different values, since a reused value would find the second token here.
    EXPECT_EQ(HandleTable::process().find<TokenHandle>(static_cast<HANDLE>(first)), nullptr);
    process.CloseProcessToken();
    EXPECT_EQ(process.GetProcessToken(), nullptr);
    EXPECT_EQ(HandleTable::process().find<TokenHandle>(static_cast<HANDLE>(second)), nullptr);
    // Nothing is held at this point, so a failed open must answer null and leave the object empty.
    const machine::ScopedFailure failure("OpenProcessToken", ERROR_ACCESS_DENIED);
    EXPECT_EQ(process.CreateProcessToken(TOKEN_QUERY), nullptr);
    EXPECT_EQ(process.GetProcessToken(), nullptr);
}

TEST_F(XProcessUserTokensTest, TheDestructorClosesTheHeldProcessToken) {
    void* token = nullptr;
    {
        XProcess process;
        token = process.CreateProcessToken(TOKEN_QUERY);
        ASSERT_NE(token, nullptr);
    }
    // The pointer is now just a number to look up; the handle behind it went with the object.
    EXPECT_EQ(HandleTable::process().find<TokenHandle>(static_cast<HANDLE>(token)), nullptr);
}

TEST_F(XProcessUserTokensTest, TheExplorerTokenOfAUserIsFoundByTheExactSidText) {
    const ExplorerOfUser explorer(kNobodyUid);
    ASSERT_TRUE(explorer.running()) << GetLastError();
    const CXString sid = sidTextOfUid(kNobodyUid);
    void* token = XProcess::GetUserTokenFromExplorerExe(sid);
    // Not found is INVALID_HANDLE_VALUE here, not null as with CreateProcessToken, so a test for
    // null would miss it.
    ASSERT_NE(token, INVALID_HANDLE_VALUE);
    EXPECT_EQ(userSidOf(token).Compare(sid), 0);
    // Opened for duplication and query, so it can be used for a spawn's copy.
    HANDLE copy = nullptr;
    EXPECT_TRUE(DuplicateTokenEx(static_cast<HANDLE>(token), MAXIMUM_ALLOWED, nullptr,
                                 SecurityImpersonation, TokenPrimary, &copy));
    CloseHandle(copy);
    CloseHandle(static_cast<HANDLE>(token));

    // The lower-case text differs in its leading S, so it names the same user but must not match:
    // the search compares the text exactly.
    CXString lower = sid;
    lower.MakeLower();
    const std::size_t before = HandleTable::process().openCount();
    EXPECT_EQ(XProcess::GetUserTokenFromExplorerExe(lower), INVALID_HANDLE_VALUE);
    // The running explorer belongs to another user, so a process of the right name is not enough.
    EXPECT_EQ(XProcess::GetUserTokenFromExplorerExe(sidTextOfUid(1)), INVALID_HANDLE_VALUE);
    // Searches that find nothing must close whatever they opened while looking at processes and
    // tokens.
    EXPECT_EQ(HandleTable::process().openCount(), before);
}

TEST_F(XProcessUserTokensTest, WithoutAProcessListingNoExplorerTokenIsFound) {
    const ExplorerOfUser explorer(kNobodyUid);
    ASSERT_TRUE(explorer.running());
    // The explorer runs and would match, so the failed listing is the one reason for finding
    // nothing.
    const machine::ScopedFailure failure("K32EnumProcesses", ERROR_ACCESS_DENIED);
    EXPECT_EQ(XProcess::GetUserTokenFromExplorerExe(sidTextOfUid(kNobodyUid)),
              INVALID_HANDLE_VALUE);
}

// Adds a fixed table of sessions to the token tests, so that their results do not depend on who is
// logged on.
class SessionTokensTest : public XProcessUserTokensTest {
protected:
    void SetUp() override {
        // Each row gives the session number, its state, the user's uid and its name. Session 2 is
        // active but has no user, so a search for nobody must go past it and reach session 3.
        table_.emplace(std::vector<SessionEntry>{
            {0, WTSDisconnected, 0u, u"Services"},
            {1, WTSDisconnected, 1u, u"Console"},
            {2, WTSActive, std::nullopt, u"RDP-Tcp#1"},
            {3, WTSActive, kNobodyUid, u"RDP-Tcp#2"},
        });
    }
    // Optional because the table is built in SetUp; it lasts as long as the fixture, which is made
    // anew for each test.
    std::optional<machine::ScopedSessionTable> table_;
};

TEST_F(SessionTokensTest, TheTokenOfTheUsersActiveSessionIsFound) {
    // The identity must stay in force during the lookup, as the call finds nothing for other
    // accounts.
    const auto system = machine::ScopedThreadIdentity::asSystem();
    const CXString sid = sidTextOfUid(kNobodyUid);
    void* token = XProcess::GetUserTokenUsingTerminalServicesApis(sid);
    ASSERT_NE(token, INVALID_HANDLE_VALUE);
    EXPECT_EQ(userSidOf(token).Compare(sid), 0);
    CloseHandle(static_cast<HANDLE>(token));
}

TEST_F(SessionTokensTest, SessionZeroDisconnectedSessionsAndOtherSidsFindNothing) {
    const auto system = machine::ScopedThreadIdentity::asSystem();
    // Taken after the switch of identity, so a handle opened for the switch cannot upset the
    // comparison.
    const std::size_t before = HandleTable::process().openCount();
    CXString lower = sidTextOfUid(kNobodyUid);
    lower.MakeLower();
    // Each SID is refused for its own reason: uid 0 is in session 0, uid 1 is in a disconnected
    // session, and the lower-case text names the right user in the wrong spelling.
    for (const CXString& sid : {sidTextOfUid(0), sidTextOfUid(1), lower, CXString(u"")}) {
        EXPECT_EQ(XProcess::GetUserTokenUsingTerminalServicesApis(sid), INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(HandleTable::process().openCount(), before);
}

TEST_F(SessionTokensTest, OnlyTheSystemAccountGetsSessionTokens) {
    // Session 3 would match this user, so the refusal comes from the caller's account alone.
    EXPECT_EQ(XProcess::GetUserTokenUsingTerminalServicesApis(sidTextOfUid(kNobodyUid)),
              INVALID_HANDLE_VALUE);
    const auto system = machine::ScopedThreadIdentity::asSystem();
    // Now the account is right and the listing fails instead; the answer is the same, so callers
    // cannot tell the two apart by it.
    const machine::ScopedFailure failure("WTSEnumerateSessionsW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(XProcess::GetUserTokenUsingTerminalServicesApis(sidTextOfUid(kNobodyUid)),
              INVALID_HANDLE_VALUE);
}

} // namespace
