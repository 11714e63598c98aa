/*
 * Puts GetUserNameExW through its name forms, its handling of the buffer size, its refusals and
 * its answer for an impersonating thread. The expected text is built from
 * AccountDirectory::machineDomain and GetUserNameW, so most checks hold whatever the machine and
 * the account are called. Only the SYSTEM test spells its names out. Each refused call is paired
 * with a look at GetLastError, which has to come before another call can change the code.
 */
#include "platform/security/UserNameEx.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/UserName.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UserNameExTest : public corvane::testing::FreshMachineTest {};

// Gives the account part from a second function, so the two must agree. The size goes in as the
// capacity in characters.
std::u16string userName() {
    win::WCHAR buffer[300] = {};
    win::DWORD size = 300;
    EXPECT_TRUE(win::GetUserNameW(buffer, &size));
    return buffer;
}

TEST_F(UserNameExTest, SamCompatibleNameIsTheMachineDomainAndTheAccount) {
    win::WCHAR buffer[300] = {};
    win::DWORD size = 300;
    ASSERT_TRUE(win::GetUserNameExW(win::NameSamCompatible, buffer, &size));
    const std::u16string expected = win::AccountDirectory::machineDomain() + u"\\" + userName();
    EXPECT_EQ(std::u16string(buffer), expected);
    EXPECT_EQ(size, expected.size()); // without the terminating zero
}

TEST_F(UserNameExTest, ShortBufferAsksForMoreDataWithTheSizeNeeded) {
    win::DWORD size = 0;
    EXPECT_FALSE(win::GetUserNameExW(win::NameSamCompatible, nullptr, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_MORE_DATA);
    const std::u16string expected = win::AccountDirectory::machineDomain() + u"\\" + userName();
    // A short buffer is told the size with the terminating zero, while success reports it without:
    // a name of 9 characters asks for 10 and then reports 9.
    EXPECT_EQ(size, expected.size() + 1);

    // The nearest miss: room for the whole text but not for its terminating zero. The size passed
    // in must be raised to the full need again.
    std::u16string buffer(size - 1, u'x');
    win::DWORD shortSize = size - 1;
    EXPECT_FALSE(win::GetUserNameExW(win::NameSamCompatible, buffer.data(), &shortSize));
    EXPECT_EQ(shortSize, size);
}

TEST_F(UserNameExTest, DirectoryFormsAreNotMappedForLocalAccounts) {
    for (const win::EXTENDED_NAME_FORMAT format :
         {win::NameCanonical, win::NameUserPrincipal, win::NameFullyQualifiedDN}) {
        // The marker in the first character shows that a refused call leaves the buffer as it was.
        win::WCHAR buffer[300] = {u'k'};
        win::DWORD size = 300;
        EXPECT_FALSE(win::GetUserNameExW(format, buffer, &size)) << format;
        EXPECT_EQ(win::GetLastError(), win::ERROR_NONE_MAPPED) << format;
        EXPECT_EQ(buffer[0], u'k');
    }
}

TEST_F(UserNameExTest, BadArgumentsAreRefused) {
    win::WCHAR buffer[10] = {};
    EXPECT_FALSE(win::GetUserNameExW(win::NameSamCompatible, buffer, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    win::DWORD size = 10;
    // A value outside the enumeration is a bad parameter, unlike the directory forms above, which
    // are known but have no mapping here.
    EXPECT_FALSE(win::GetUserNameExW(static_cast<win::EXTENDED_NAME_FORMAT>(42), buffer, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST_F(UserNameExTest, AnImpersonatingThreadIsNamedByItsToken) {
    // The guard must outlive both name calls, as each looks at the thread's identity when it runs.
    const auto system = win::machine::ScopedThreadIdentity::asSystem();
    win::WCHAR buffer[300] = {};
    win::DWORD size = 300;
    ASSERT_TRUE(win::GetUserNameExW(win::NameSamCompatible, buffer, &size));
    EXPECT_EQ(std::u16string(buffer), u"NT AUTHORITY\\SYSTEM");
    EXPECT_EQ(userName(), u"SYSTEM");
}

TEST_F(UserNameExTest, InjectedFailureIsReported) {
    // The arguments below would succeed on their own, so the code can come only from the failure
    // set up for this function name.
    win::machine::ScopedFailure failure("GetUserNameExW", win::ERROR_NOT_ENOUGH_MEMORY);
    win::WCHAR buffer[300] = {};
    win::DWORD size = 300;
    EXPECT_FALSE(win::GetUserNameExW(win::NameSamCompatible, buffer, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_NOT_ENOUGH_MEMORY);
}

} // namespace
