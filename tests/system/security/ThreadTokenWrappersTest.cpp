/*
 * Checks how the impersonation wrappers change the identity of the current thread and what they
 * leave behind. The tests put a token on the thread through a wrapper, compare the thread's user
 * SID with the expected one, let the wrapper go out of scope and compare again. Sessions and the
 * SYSTEM identity are simulated by scoped objects that must outlive the wrapper under test. Tokens
 * opened by a test stay the test's property and are closed by it at the end.
 */
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/security/MachineAccounts.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/security/TokenFunctions.h"
#include "support/FreshMachine.h"
#include "system/security/ImpersonateMainSessionUserWrapper.h"
#include "system/security/SetThreadTokenWrapper.h"
#include "system/security/ThreadTokenManager.h"

#include <gtest/gtest.h>

namespace {

using namespace win;

class ThreadTokenWrappersTest : public corvane::testing::FreshMachineTest {
protected:
    // An impersonation token of the machine user of uid.
    static HANDLE impersonationTokenOf(std::uint32_t uid) {
        // Returns an open handle that the calling test must close; the wrappers do not take it
        // over.
        return TokenHandle::open(std::make_shared<TokenData>(TokenData::forLinuxUser(uid),
                                                             TokenImpersonation,
                                                             SecurityImpersonation),
                                 TOKEN_ALL_ACCESS);
    }
    // The user of the process itself, which the thread should show whenever no token is applied.
    const std::u16string self_ = ThreadIdentity::processToken()->user().text();
};

TEST_F(ThreadTokenWrappersTest, AServiceImpersonatesTheConsoleUserAndCanPauseAndResume) {
    // Session 2 is the active one and belongs to uid 4242, so that is the user the wrapper should
    // pick; session 0 has no user at all.
    const machine::ScopedSessionTable sessions(
        {{0, WTSDisconnected, std::nullopt, u"Services"}, {2, WTSActive, 4242u, u"Console"}});
    const auto service = machine::ScopedThreadIdentity::asSystem();
    const std::u16string user = MachineAccounts::userSidTextOfUid(4242);
    {
        ImpersonateMainSessionUserWrapper wrapper;
        ASSERT_NE(wrapper.GetCopyOfOwnedUserToken(), nullptr);
        EXPECT_EQ(ThreadIdentity::currentUserSidText(), user);
        EXPECT_TRUE(wrapper.PauseImpersonation());
        // Pausing is compared with the process user, not with the SYSTEM SID that the service
        // scope stands for.
        EXPECT_EQ(ThreadIdentity::currentUserSidText(), self_);
        EXPECT_TRUE(wrapper.ResumeImpersonation());
        EXPECT_EQ(ThreadIdentity::currentUserSidText(), user);
        // Nothing is paused any more, so a second resume reports false and leaves the user's token
        // in place.
        EXPECT_FALSE(wrapper.ResumeImpersonation());
        EXPECT_EQ(ThreadIdentity::currentUserSidText(), user);
    }
    EXPECT_EQ(ThreadIdentity::currentUserSidText(), self_);
}

TEST_F(ThreadTokenWrappersTest, WithoutAnActiveSessionNothingIsImpersonated) {
    // Session 1 does have a user, but it is disconnected, and that alone must keep it from being
    // chosen.
    const machine::ScopedSessionTable sessions(
        {{0, WTSDisconnected, std::nullopt, u"Services"}, {1, WTSDisconnected, 4242u, u"Console"}});
    const auto service = machine::ScopedThreadIdentity::asSystem();
    ImpersonateMainSessionUserWrapper wrapper;
    EXPECT_EQ(wrapper.GetCopyOfOwnedUserToken(), nullptr);
    EXPECT_FALSE(wrapper.PauseImpersonation());
    EXPECT_FALSE(wrapper.ResumeImpersonation());
    // The thread is still SYSTEM: with no token of its own, the wrapper must not revert the
    // identity it found.
    EXPECT_EQ(ThreadIdentity::currentUserSidText(), u"S-1-5-18");
}

TEST_F(ThreadTokenWrappersTest, WithoutTheTcbPrivilegeNoTokenIsHad) {
    // Runs without the SYSTEM scope of the tests above, so asking for the session user's token is
    // refused and the reason stays readable in the last error.
    ImpersonateMainSessionUserWrapper wrapper;
    EXPECT_EQ(wrapper.GetCopyOfOwnedUserToken(), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
}

TEST_F(ThreadTokenWrappersTest, AProfileIsLoadedWithTheTokenAndUnloadedAtTheEnd) {
    if (!ThreadIdentity::processToken()->elevated()) {
        GTEST_SKIP()
            << "loading a profile needs the backup and restore privileges of an administrator";
    }
    // Counted before the token is opened, so the token itself is one of the handles in the sums
    // below.
    const std::size_t before = HandleTable::process().openCount();
    const HANDLE token = impersonationTokenOf(4242);
    {
        ImpersonateMainSessionUserWrapper wrapper(token, true);
        EXPECT_EQ(ThreadIdentity::currentUserSidText(), MachineAccounts::userSidTextOfUid(4242));
        // The caller's token, the wrapper's duplicate and the profile.
        EXPECT_EQ(HandleTable::process().openCount(), before + 3);
    }
    // One handle above the start is the caller's token: the wrapper has closed its duplicate and
    // the profile, but not what it was given.
    EXPECT_EQ(HandleTable::process().openCount(), before + 1);
    EXPECT_EQ(ThreadIdentity::currentUserSidText(), self_);
    CloseHandle(token);
}

TEST_F(ThreadTokenWrappersTest, SetThreadTokenWrapperNeverReplacesAnImpersonation) {
    const HANDLE first = impersonationTokenOf(4242);
    const HANDLE second = impersonationTokenOf(4343);
    {
        SetThreadTokenWrapper outer(first);
        EXPECT_EQ(ThreadIdentity::currentUserSidText(), MachineAccounts::userSidTextOfUid(4242));
        {
            // The thread already carries the token of 4242, so the one of 4343 is not applied.
            SetThreadTokenWrapper inner(second);
            EXPECT_EQ(ThreadIdentity::currentUserSidText(),
                      MachineAccounts::userSidTextOfUid(4242));
        }
        // The inner one applied nothing, so it did not revert.
        EXPECT_EQ(ThreadIdentity::currentUserSidText(), MachineAccounts::userSidTextOfUid(4242));
    }
    EXPECT_EQ(ThreadIdentity::currentUserSidText(), self_);
    SetThreadTokenWrapper wrapper;
    EXPECT_FALSE(wrapper.ApplyImpersonationToken(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(wrapper.ApplyImpersonationToken(nullptr));
    HANDLE primary = nullptr;
    // A process token is a primary token, while a thread can carry only an impersonation token;
    // hence the call that duplicates before it applies.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &primary));
    EXPECT_TRUE(wrapper.DuplicateAndApplyImpersonationToken(primary));
    EXPECT_TRUE(ThreadTokenManager::IsThisThreadImpersonating());
    EXPECT_TRUE(wrapper.RemoveImpersonationToken());
    EXPECT_FALSE(ThreadTokenManager::IsThisThreadImpersonating());
    for (HANDLE handle : {first, second, primary}) {
        CloseHandle(handle);
    }
}

TEST_F(ThreadTokenWrappersTest, ThreadTokenManagerPutsTheCapturedTokenBack) {
    {
        // Created while the thread has no token, so there is nothing to put back and the call
        // reports false.
        ThreadTokenManager none;
        EXPECT_FALSE(none.SetThreadToken());
        EXPECT_FALSE(ThreadTokenManager::IsThisThreadImpersonating());
    }
    const HANDLE token = impersonationTokenOf(4242);
    ASSERT_TRUE(SetThreadToken(nullptr, token));
    // The capture happens in the constructor, so this object must be made after the token is set
    // and before the revert.
    ThreadTokenManager captured;
    RevertToSelf();
    EXPECT_EQ(ThreadIdentity::currentUserSidText(), self_);
    EXPECT_TRUE(captured.SetThreadToken());
    EXPECT_EQ(ThreadIdentity::currentUserSidText(), MachineAccounts::userSidTextOfUid(4242));
    // Takes the token off the thread again so that later tests do not run as this user.
    RevertToSelf();
    CloseHandle(token);
}

} // namespace
