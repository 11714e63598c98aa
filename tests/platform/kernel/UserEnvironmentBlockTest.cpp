// Environment blocks of a token's user: the user's own variables, over the
// machine's and (with inherit) over the caller's; users the machine does not
// know and tokens opened without query access give no block.
#include "platform/WinError.h"
#include "platform/kernel/EnvironmentBlock.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/security/AccountDirectory.h"
#include "support/FreshMachine.h"
#include "support/UserTokens.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace {

using namespace win;
using corvane::testing::kNobodyUid;
using corvane::testing::primaryTokenOf;

// Copies the block into a map and frees it, so callers may close the token straight afterwards. A
// failed call gives an empty map and a test failure, not an exception.
std::map<std::u16string, std::u16string> variablesOf(HANDLE token, BOOL inherit) {
    LPVOID block = nullptr;
    std::map<std::u16string, std::u16string> variables;
    if (CreateEnvironmentBlock(&block, token, inherit) == FALSE) {
        ADD_FAILURE() << "CreateEnvironmentBlock failed with " << GetLastError();
        return variables;
    }
    // The block is a run of null-terminated strings closed by an empty one. Each step skips the
    // text and its terminator, so the loop stops when it stands on that last null.
    for (const auto* entry = static_cast<const char16_t*>(block); *entry != u'\0';) {
        const std::u16string text(entry);
        // The search starts at 1 because Windows allows names that begin with an equals sign:
        // "=C:=C:\dir" splits into "=C:" and "C:\dir".
        const std::size_t equals = text.find(u'=', 1);
        variables[text.substr(0, equals)] = text.substr(equals + 1);
        entry += text.size() + 1;
    }
    DestroyEnvironmentBlock(block);
    return variables;
}

class UserEnvironmentBlockTest : public corvane::testing::FreshMachineTest {};

TEST_F(UserEnvironmentBlockTest, TheTokensUserGetsItsOwnVariables) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    const std::map<std::u16string, std::u16string> variables = variablesOf(token, FALSE);
    CloseHandle(token);
    const std::u16string domain = AccountDirectory::machineDomain();
    // HOMEDRIVE and HOMEPATH joined give USERPROFILE. SystemRoot is the machine's variable, which
    // must be there without inherit as well.
    const std::pair<const char16_t*, std::u16string> expected[] = {
        {u"USERNAME", u"nobody"},
        {u"USERDOMAIN", domain},
        {u"USERPROFILE", u"C:\\Users\\nobody"},
        {u"HOMEDRIVE", u"C:"},
        {u"HOMEPATH", u"\\Users\\nobody"},
        {u"APPDATA", u"C:\\Users\\nobody\\AppData\\Roaming"},
        {u"LOCALAPPDATA", u"C:\\Users\\nobody\\AppData\\Local"},
        {u"TEMP", u"C:\\Users\\nobody\\AppData\\Local\\Temp"},
        {u"TMP", u"C:\\Users\\nobody\\AppData\\Local\\Temp"},
        {u"SystemRoot", u"C:\\Windows"},
    };
    for (const auto& [name, value] : expected) {
        // The assertion below must stop the test on a missing name, since the line after it reads
        // through the iterator.
        const auto found = variables.find(name);
        ASSERT_NE(found, variables.end())
            << std::string(name, name + std::char_traits<char16_t>::length(name));
        EXPECT_TRUE(found->second == value);
    }
}

// USERPROFILE is set in the caller and belongs to the user too, so it shows who wins;
// CORVANE_INHERITED exists only in the caller, so it shows whether anything was inherited.
TEST_F(UserEnvironmentBlockTest, TheUsersVariablesWinOverInheritedOnes) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    ::setenv("USERPROFILE", "/root", 1);
    ::setenv("CORVANE_INHERITED", "yes", 1);
    const std::map<std::u16string, std::u16string> inherited = variablesOf(token, TRUE);
    // Built while both variables are still set: their absence from this block is then due to
    // inherit being FALSE and not to the unsetenv calls.
    const std::map<std::u16string, std::u16string> own = variablesOf(token, FALSE);
    ::unsetenv("USERPROFILE");
    ::unsetenv("CORVANE_INHERITED");
    CloseHandle(token);
    // at() throws on a missing name, which fails the test just as a wrong value does.
    EXPECT_TRUE(inherited.at(u"USERPROFILE") == u"C:\\Users\\nobody");
    EXPECT_TRUE(inherited.at(u"CORVANE_INHERITED") == u"yes");
    EXPECT_EQ(own.count(u"CORVANE_INHERITED"), 0u);
}

TEST_F(UserEnvironmentBlockTest, SystemsProfileIsTheSystemProfile) {
    // Uid 0 with this flag gives a token whose user is SYSTEM, and its profile lies under system32
    // instead of C:\Users.
    const HANDLE token = primaryTokenOf(0, true);
    const std::map<std::u16string, std::u16string> variables = variablesOf(token, FALSE);
    CloseHandle(token);
    EXPECT_TRUE(variables.at(u"USERNAME") == u"SYSTEM");
    EXPECT_TRUE(variables.at(u"USERPROFILE") == u"C:\\Windows\\system32\\config\\systemprofile");
}

TEST_F(UserEnvironmentBlockTest, NoBlockForATokenWithoutQueryAccessOrAnUnknownUser) {
    const HANDLE token = primaryTokenOf(kNobodyUid);
    HANDLE duplicateOnly = nullptr;
    // The same user as in the tests that succeed, but with TOKEN_DUPLICATE as the only right, so
    // the missing query access alone explains the refusal.
    ASSERT_TRUE(DuplicateTokenEx(token, TOKEN_DUPLICATE, nullptr, SecurityImpersonation,
                                 TokenPrimary, &duplicateOnly));
    // A machine user whose uid has no Linux account.
    const HANDLE unknown = primaryTokenOf(54321);
    struct Case {
        HANDLE token;
        DWORD error;
    } const cases[] = {{duplicateOnly, ERROR_ACCESS_DENIED}, {unknown, ERROR_NONE_MAPPED}};
    for (const Case& test : cases) {
        // Starts as a non-null value that is never read through, so the null check below proves
        // that a failed call clears the caller's pointer.
        LPVOID block = reinterpret_cast<LPVOID>(1);
        EXPECT_FALSE(CreateEnvironmentBlock(&block, test.token, FALSE));
        EXPECT_EQ(block, nullptr);
        // The two cases must fail differently: access is denied before the user matters, while an
        // unknown user is a name that cannot be mapped.
        EXPECT_EQ(GetLastError(), test.error);
    }
    CloseHandle(unknown);
    CloseHandle(duplicateOnly);
    CloseHandle(token);
}

} // namespace
