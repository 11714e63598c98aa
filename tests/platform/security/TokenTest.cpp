/*
 * Exercises access tokens, thread impersonation, privileges, terminal sessions and the access
 * check on a named mutex. Most tests open a token handle, query or change it, and compare the SID
 * text with what the identity helpers report. Impersonation is set up with scoped objects that
 * switch the calling thread's identity until the end of their block, so the position of an open
 * call inside or outside such a block decides which identity is checked. Failures are read from
 * GetLastError straight after the call, before another call can replace the value.
 */
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/machine/Machine.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/MachineAccounts.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"
#include "platform/security/Sessions.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/security/TokenFunctions.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

namespace {

using namespace win;

class TokenTest : public corvane::testing::FreshMachineTest {};

// Asks for the size first, then for the data, so the handle needs TOKEN_QUERY. The SID pointer in
// TOKEN_USER points into the local buffer, which is why the text is built before returning. 68 is
// the largest size of a SID: 8 + 15 * 4.
std::u16string userOf(HANDLE token) {
    DWORD size = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    std::vector<BYTE> buffer(size);
    EXPECT_TRUE(GetTokenInformation(token, TokenUser, buffer.data(), size, &size));
    const auto* user = reinterpret_cast<TOKEN_USER*>(buffer.data());
    return Sid::fromBytes(user->User.Sid, 68)->text();
}

TEST_F(TokenTest, TheProcessTokenIsTheLinuxUser) {
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(userOf(token), MachineAccounts::processUserSidText());

    DWORD size = 0;
    // This call only fetches the size. The number of groups varies with the account, so the buffer
    // cannot have a fixed length.
    GetTokenInformation(token, TokenGroups, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    ASSERT_TRUE(GetTokenInformation(token, TokenGroups, buffer.data(), size, &size));
    const auto* groups = reinterpret_cast<TOKEN_GROUPS*>(buffer.data());
    std::vector<std::string> names;
    for (DWORD i = 0; i < groups->GroupCount; ++i) {
        names.push_back(Sid::fromBytes(groups->Groups[i].Sid, 68)->narrowText());
    }
    // Everyone, the built-in Users and Authenticated Users are expected whoever runs the tests;
    // the Administrators group is checked separately because it depends on root.
    for (const char* expected : {"S-1-1-0", "S-1-5-32-545", "S-1-5-11"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    // The effective uid decides three answers together: root has the Administrators group, is
    // elevated and runs at high integrity, 12288 or 0x3000. Another user lacks the group, is not
    // elevated and gets medium integrity, 8192 or 0x2000. The test therefore passes in both
    // environments.
    const bool root = ::geteuid() == 0;
    EXPECT_EQ(std::find(names.begin(), names.end(), "S-1-5-32-544") != names.end(), root);

    TOKEN_ELEVATION elevation{};
    ASSERT_TRUE(GetTokenInformation(token, TokenElevation, &elevation, sizeof(elevation), &size));
    EXPECT_EQ(elevation.TokenIsElevated, root ? 1u : 0u);
    GetTokenInformation(token, TokenIntegrityLevel, nullptr, 0, &size);
    buffer.resize(size);
    ASSERT_TRUE(GetTokenInformation(token, TokenIntegrityLevel, buffer.data(), size, &size));
    EXPECT_EQ(Sid::fromBytes(reinterpret_cast<TOKEN_MANDATORY_LABEL*>(buffer.data())->Label.Sid, 68)
                  ->narrowText(),
              root ? "S-1-16-12288" : "S-1-16-8192");
    DWORD type = 0;
    // A fixed-size answer with a wrong length gives ERROR_BAD_LENGTH, unlike the variable-size
    // classes above, which give ERROR_INSUFFICIENT_BUFFER. The type needs 4 bytes and 2 are
    // offered.
    EXPECT_FALSE(GetTokenInformation(token, TokenType, &type, 2, &size));
    EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
    EXPECT_TRUE(CloseHandle(token));
    EXPECT_FALSE(GetTokenInformation(token, TokenType, &type, sizeof(type), &size));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(TokenTest, AHandleOnlyDoesWhatItWasOpenedFor) {
    HANDLE token = nullptr;
    // The open succeeds, but the handle carries only the duplicate right. The later query is
    // refused because of what the handle was granted, not because of who the caller is.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &token));
    DWORD size = 0;
    EXPECT_FALSE(GetTokenInformation(token, TokenUser, nullptr, 0, &size));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(token);
}

TEST_F(TokenTest, ImpersonationChangesWhoTheThreadIsUntilItReverts) {
    HANDLE none = nullptr;
    // A thread that does not impersonate has no token of its own, and the call says so instead of
    // falling back to the process token.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &none));
    EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
    const std::u16string self = ThreadIdentity::currentUserSidText();
    {
        // The object must have a name: an unnamed temporary would be destroyed at the end of the
        // statement, and the thread would be itself again before the checks run.
        const auto system = machine::ScopedThreadIdentity::asSystem();
        EXPECT_EQ(ThreadIdentity::currentUserSidText(), u"S-1-5-18");
        HANDLE token = nullptr;
        ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
        EXPECT_EQ(userOf(token), u"S-1-5-18");
        CloseHandle(token);
        // Another thread is not affected.
        std::u16string other;
        // Joining at once makes it certain that the other thread has written the string before it
        // is read here. The new thread must see the process identity, since impersonation belongs
        // to one thread.
        std::thread([&other] { other = ThreadIdentity::currentUserSidText(); }).join();
        EXPECT_EQ(other, self);
    }
    EXPECT_EQ(ThreadIdentity::currentUserSidText(), self);
}

TEST_F(TokenTest, SetThreadTokenTakesImpersonationTokensOnly) {
    HANDLE primary = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &primary));
    // A null thread pointer means the calling thread. A process token is a primary token, so it is
    // refused until it has been duplicated as an impersonation token.
    EXPECT_FALSE(SetThreadToken(nullptr, primary));
    EXPECT_EQ(GetLastError(), ERROR_BAD_TOKEN_TYPE);
    HANDLE impersonation = nullptr;
    ASSERT_TRUE(DuplicateTokenEx(primary, MAXIMUM_ALLOWED, nullptr, SecurityImpersonation,
                                 TokenImpersonation, &impersonation));
    ASSERT_TRUE(SetThreadToken(nullptr, impersonation));
    HANDLE opened = nullptr;
    EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &opened));
    CloseHandle(opened);
    EXPECT_TRUE(RevertToSelf());
    // Opening succeeded before RevertToSelf and must fail now, which shows that reverting removed
    // the token from the thread. The copy made by DuplicateTokenEx is still open and is closed at
    // the end.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &opened));
    HANDLE raised = nullptr;
    HANDLE identification = nullptr;
    ASSERT_TRUE(DuplicateTokenEx(primary, TOKEN_ALL_ACCESS, nullptr, SecurityIdentification,
                                 TokenImpersonation, &identification));
    // A duplicate may keep or lower the impersonation level but not raise it, and identification
    // ranks below impersonation. On this failure there is no handle in raised, so the loop below
    // leaves it out.
    EXPECT_FALSE(DuplicateTokenEx(identification, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                                  TokenImpersonation, &raised));
    EXPECT_EQ(GetLastError(), ERROR_BAD_IMPERSONATION_LEVEL);
    for (HANDLE handle : {primary, impersonation, identification}) {
        CloseHandle(handle);
    }
}

TEST_F(TokenTest, AnAnonymousThreadCannotOpenTokens) {
    const auto anonymous = machine::ScopedThreadIdentity::asAnonymous();
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
    EXPECT_EQ(GetLastError(), ERROR_CANT_OPEN_ANONYMOUS);
    EXPECT_FALSE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), ERROR_CANT_OPEN_ANONYMOUS);
    // With TRUE for the open-as-self argument the access check uses the process identity instead
    // of the anonymous one, so the same thread token can now be opened.
    EXPECT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token));
    CloseHandle(token);
}

TEST_F(TokenTest, ATokenWhoseDaclRefusesItsUserCannotBeOpenedByThatUser) {
    const auto low = machine::ScopedThreadIdentity::atIntegrity(0x1000);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenThreadToken(GetCurrentThread(), TOKEN_ALL_ACCESS, FALSE, &token));
    // Eight bytes are exactly an ACL header, so the list has no entries. An empty DACL grants
    // nobody access, whereas a null DACL would grant it to everyone. The alignment is what the ACL
    // structure requires.
    alignas(4) BYTE block[8];
    InitializeAcl(reinterpret_cast<PACL>(block), sizeof(block), ACL_REVISION);
    // SetSecurityInfo returns its error code directly, so the result is compared and GetLastError
    // is not consulted.
    ASSERT_EQ(SetSecurityInfo(token, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              reinterpret_cast<PACL>(block), nullptr),
              ERROR_SUCCESS);
    CloseHandle(token);
    // The DACL is consulted when a handle is opened, so a second open is needed to see its effect.
    // FALSE makes the check use the thread's identity, the very user the empty list shuts out.
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(TokenTest, PrivilegesAreLookedUpAndAdjusted) {
    LUID tcb{};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, u"SeTcbPrivilege", &tcb));
    EXPECT_EQ(tcb.LowPart, kSeTcbPrivilege);
    LUID unknown{};
    EXPECT_FALSE(LookupPrivilegeValueW(nullptr, u"SeNoSuchPrivilege", &unknown));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);

    HANDLE token = nullptr;
    ASSERT_TRUE(
        OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    TOKEN_PRIVILEGES change{1, {{tcb, SE_PRIVILEGE_ENABLED}}};
    // AdjustTokenPrivileges returns TRUE even when the token does not hold the privilege. Only the
    // last error tells the two outcomes apart, so it is checked after this call and again after
    // the shutdown change.
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &change, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ALL_ASSIGNED);
    LUID shutdown{};
    // The lower-case spelling shows that privilege names are matched without regard to case.
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, u"seshutdownprivilege", &shutdown));
    change.Privileges[0].Luid = shutdown;
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &change, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    // The change was made through a handle, yet it must show in the process token object itself,
    // so the handle refers to that token and not to a copy.
    EXPECT_TRUE(ThreadIdentity::processToken()->holdsEnabledPrivilege(kSeShutdownPrivilege));
    CloseHandle(token);
}

class SessionsTest : public corvane::testing::FreshMachineTest {};

TEST_F(SessionsTest, ListsTheMachinesSessionsInOneBlock) {
    // The array and the station names it points to are released by a single WTSFreeMemory, so the
    // names have to be read before that call.
    WTS_SESSION_INFOW* sessions = nullptr;
    DWORD count = 0;
    ASSERT_TRUE(WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(sessions[0].SessionId, 0u);
    EXPECT_EQ(sessions[0].State, WTSDisconnected);
    EXPECT_EQ(std::u16string(sessions[1].pWinStationName), u"Console");
    EXPECT_EQ(sessions[1].State, WTSActive);
    WTSFreeMemory(sessions);
    EXPECT_EQ(WTSGetActiveConsoleSessionId(), 1u);
    // 99 is no session of this machine, so the comparison with 1 fails if the call leaves the
    // variable untouched.
    DWORD session = 99;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
    EXPECT_EQ(session, 1u);
    // Only the version differs from the successful call above: 1 is accepted and 2 is refused.
    EXPECT_FALSE(WTSEnumerateSessionsW(WTS_CURRENT_SERVER_HANDLE, 0, 2, &sessions, &count));
}

TEST_F(SessionsTest, OnlySystemWithTheTcbPrivilegeGetsAUsersToken) {
    HANDLE token = nullptr;
    // The privilege is checked before the session is looked at: session 1 exists here, yet the
    // ordinary caller gets the privilege error.
    EXPECT_FALSE(WTSQueryUserToken(1, &token));
    EXPECT_EQ(GetLastError(), ERROR_PRIVILEGE_NOT_HELD);
    const auto system = machine::ScopedThreadIdentity::asSystem();
    // Replaces the session list for the rest of the test. Session 0 has no user, so it gives
    // ERROR_NO_TOKEN; session 1 is absent and gives the not-found error; session 3 belongs to uid
    // 4242 and yields a token that carries both that user and the session number.
    const machine::ScopedSessionTable table(
        {{0, WTSDisconnected, std::nullopt, u"Services"}, {3, WTSActive, 4242u, u"RDP-Tcp#1"}});
    EXPECT_FALSE(WTSQueryUserToken(0, &token));
    EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
    EXPECT_FALSE(WTSQueryUserToken(1, &token));
    EXPECT_EQ(GetLastError(), ERROR_CTX_WINSTATION_NOT_FOUND);
    ASSERT_TRUE(WTSQueryUserToken(3, &token));
    EXPECT_EQ(userOf(token), MachineAccounts::userSidTextOfUid(4242));
    DWORD session = 0;
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenSessionId, &session, sizeof(session), &size));
    EXPECT_EQ(session, 3u);
    CloseHandle(token);
    // 0xFFFFFFFF is the answer for no console session. Session 3 is active, but its station is
    // RDP-Tcp#1 and not the console.
    EXPECT_EQ(WTSGetActiveConsoleSessionId(), 0xFFFFFFFFu);
}

} // namespace

namespace {

class NamedObjectAccessTest : public corvane::testing::FreshMachineTest {};

TEST_F(NamedObjectAccessTest, AMutexOpensOnlyForTheAccountsItsDaclAllows) {
    // The SDDL text grants full access to SYSTEM and the built-in Administrators and to no one
    // else. The descriptor is a LocalAlloc block and is freed at the end of the test.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"D:(A;;GA;;;SY)(A;;GA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    // This handle stays open across both blocks. A named mutex disappears with its last handle,
    // and the opens below would then fail because the name is missing, not because access is
    // denied.
    const HANDLE created = CreateMutexW(&attributes, FALSE, u"Local\\SecurityTestMutex");
    ASSERT_NE(created, nullptr);
    {
        // Uid 4242 matches neither entry of the DACL. The expected error is access denied, which
        // also proves that the name was found.
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, u"Local\\SecurityTestMutex"), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    {
        const auto system = machine::ScopedThreadIdentity::asSystem();
        const HANDLE opened = OpenMutexW(SYNCHRONIZE, FALSE, u"Local\\SecurityTestMutex");
        EXPECT_NE(opened, nullptr);
        CloseHandle(opened);
    }
    CloseHandle(created);
    LocalFree(static_cast<HLOCAL>(descriptor));
}

} // namespace
