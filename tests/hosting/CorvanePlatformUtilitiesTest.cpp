/*
 * Checks the platform object's answers about the system, the computer, the user and network
 * addresses, first on a working machine and then with single system calls made to fail. The tests
 * share the one global object and do not change it. Failures are injected by scoped objects, so
 * the block around such an object decides which queries it affects.
 */
#include "hosting/CorvanePlatformUtilities.h"
#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/machine/FaultInjection.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace {

// Hands out a const reference, which limits the tests to const queries.
const CorvanePlatformUtilities& platform() {
    return gCorvanePlatformUtilitiesHolder.platform;
}

TEST(CorvanePlatformUtilities, IsTheObjectBehindTheGlobalReference) {
    EXPECT_EQ(&gGlobalPlatformUtilitiesRef, &gCorvanePlatformUtilitiesHolder.platform);
}

TEST(CorvanePlatformUtilities, AnswersTheEmulatedMachinesFacts) {
    EXPECT_EQ(platform().GetCurrentOSName(), "Win10");
    EXPECT_EQ(platform().GetCurrentOSBuild(), 19045u);
    EXPECT_EQ(platform().GetOsArchitectureName(), "x64");
}

TEST(CorvanePlatformUtilities, NamesTheComputerAndTheUser) {
    // The size goes in as the buffer's capacity, with room for the zero, and comes back as the
    // length without it, so name + size is the end of the text.
    win::WCHAR name[win::MAX_COMPUTERNAME_LENGTH + 1] = {};
    win::DWORD size = win::MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(win::GetComputerNameW(name, &size));
    EXPECT_EQ(platform().getComputerNameForLowLevelUtilities(),
              std::string(name, name + size)); // ASCII host names
    // Looks up the effective user, which can differ from the one who started the process.
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(platform().GetCurrentUserName(), account->pw_name);
}

struct AddressCase {
    const char* given;
    const char* expected;
};

TEST(CorvanePlatformUtilities, AddressesPassAndHostNamesResolve) {
    // The form of the text decides, not its value: four non-empty numeric parts pass even when a
    // part is over 255. Empty and blank input give an empty answer.
    const AddressCase cases[] = {
        {"10.1.2.3", "10.1.2.3"},       // IPv4: unchanged
        {"999.1.2.3", "999.1.2.3"},     // the numbers' size is not checked
        {"fe80::1:2:3", "fe80::1:2:3"}, // more than two colons: IPv6, unchanged
        {"localhost", "127.0.0.1"},     // a host name resolves to its IPv4 address
        {"1..2.3", ""},                 // an empty part makes it a host name
        {"no-such-host.invalid", ""},   // unresolvable: empty
        {"", ""},
        {"   ", ""},
    };
    for (const AddressCase& c : cases) {
        EXPECT_EQ(platform().GetIpAddressFromIpOrHostName(c.given), c.expected)
            << "given '" << c.given << "'";
    }
}

TEST(CorvanePlatformUtilities, AComputerNameFailureIsReportedOnlyInsideAUnitTestScope) {
    {
        // The inner block ends this failure before the next one is set up. Outside a unit-test
        // scope the caller sees just an empty name.
        win::machine::ScopedFailure failure("GetComputerNameW", win::ERROR_ACCESS_DENIED);
        EXPECT_EQ(platform().getComputerNameForLowLevelUtilities(), "");
    }
    corvane::testing::ScopedUnitTestScope unitTest;
    win::machine::ScopedFailure failure("GetComputerNameW", win::ERROR_ACCESS_DENIED);
    // Catches by hand because the message is compared as well as the type. The error code appears
    // in it twice, in decimal and in hexadecimal.
    try {
        platform().getComputerNameForLowLevelUtilities();
        FAIL() << "no report";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "QuorvelPlatformUtilities::getComputerNameForLowLevelUtilities() "
                               "Failed: ::GetComputerName() failed: GetLastError() = Access is "
                               "denied.  (5/0x5)");
    }
}

// Callers get a value rather than an exception, but the value differs by query: a marker text for
// the system and the architecture, 0 for the build, and an empty string for the user and the
// address.
TEST(CorvanePlatformUtilities, FailingQueriesGiveTheirFallbacks) {
    using win::machine::ScopedFailure;
    {
        ScopedFailure failure("GetVersionExW", win::ERROR_ACCESS_DENIED, 2);
        EXPECT_EQ(platform().GetCurrentOSName(), "Unknown");
        EXPECT_EQ(platform().GetCurrentOSBuild(), 0u);
    }
    {
        ScopedFailure failure("IsWow64Process2", win::ERROR_ACCESS_DENIED);
        EXPECT_EQ(platform().GetOsArchitectureName(), "<Unknown Arch!>");
    }
    {
        ScopedFailure failure("GetUserNameW", win::ERROR_ACCESS_DENIED);
        EXPECT_EQ(platform().GetCurrentUserName(), "");
    }
    {
        ScopedFailure failure("GetAddrInfoW", win::WSATRY_AGAIN);
        // The name localhost resolves in the test above, so the empty answer here comes from the
        // injected failure.
        EXPECT_EQ(platform().GetIpAddressFromIpOrHostName("localhost"), "");
    }
}

} // namespace
