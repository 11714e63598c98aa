#include "hosting/CorvanePlatformUtilities.h"
#include "platform/ComputerName.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <string>

namespace {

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
    win::WCHAR name[win::MAX_COMPUTERNAME_LENGTH + 1] = {};
    win::DWORD size = win::MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(win::GetComputerNameW(name, &size));
    EXPECT_EQ(platform().getComputerNameForLowLevelUtilities(),
              std::string(name, name + size)); // ASCII host names
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(platform().GetCurrentUserName(), account->pw_name);
}

struct AddressCase {
    const char* given;
    const char* expected;
};

TEST(CorvanePlatformUtilities, AddressesPassAndHostNamesResolve) {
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

} // namespace
