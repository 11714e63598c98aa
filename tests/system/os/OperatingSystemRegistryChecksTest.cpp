/*
 * Checks two answers that OperatingSystem draws from the registry: whether the calling thread runs
 * with low permissions, and which Internet Explorer version is installed. The first is tried under
 * changed thread identities. For the second, a test writes the version text, and the inspector has
 * a new object query it and copies out the private fields.
 */
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "support/FreshMachine.h"
#include "system/os/OperatingSystem.h"
#include "system/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

// Reads the private version fields of OperatingSystem.
class OperatingSystemInspector {
public:
    struct Version {
        bool queried;
        bool valid;
        std::array<std::uint16_t, 4> parts;
    };
    static Version read() {
        OperatingSystem system;
        // The query fills the fields copied below, so it has to come first; its own return value
        // is not needed.
        system.GetInternetExplorerVersion();
        return {system.m_internetExplorerVersionQueried,
                system.m_internetExplorerVersionValid,
                {system.m_internetExplorerVersion[0], system.m_internetExplorerVersion[1],
                 system.m_internetExplorerVersion[2], system.m_internetExplorerVersion[3]}};
    }
};

namespace {

using namespace win;

class OperatingSystemRegistryChecksTest : public corvane::testing::FreshMachineTest {
protected:
    static void setVersion(const char16_t* text) {
        ASSERT_TRUE(RegistryKey::WriteOneRegistryString(
            HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Internet Explorer", u"Version", text));
    }
};

TEST_F(OperatingSystemRegistryChecksTest, OnlyALowIntegrityThreadHasLowPermissions) {
    EXPECT_FALSE(OperatingSystem::IsThreadWithLowPermissions());
    {
        // 0x1000 is the low integrity level. The block puts the old identity back before the
        // anonymous one is taken on.
        const auto low = machine::ScopedThreadIdentity::atIntegrity(0x1000);
        EXPECT_TRUE(OperatingSystem::IsThreadWithLowPermissions());
    }
    // A refusal for another reason than access denied does not count.
    const auto anonymous = machine::ScopedThreadIdentity::asAnonymous();
    EXPECT_FALSE(OperatingSystem::IsThreadWithLowPermissions());
}

TEST_F(OperatingSystemRegistryChecksTest, ReadsTheFourPartsOfTheVersion) {
    setVersion(u"11.0.19041.70000");
    const OperatingSystemInspector::Version version = OperatingSystemInspector::read();
    EXPECT_TRUE(version.queried);
    EXPECT_TRUE(version.valid);
    // Each part is kept in 16 bits, so 70000 wraps to 70000 - 65536 = 4464 and the version still
    // counts as valid.
    EXPECT_EQ(version.parts,
              (std::array<std::uint16_t, 4>{11, 0, 19041, static_cast<std::uint16_t>(70000)}));
}

TEST_F(OperatingSystemRegistryChecksTest, ThreePartsOrNoKeyLeaveTheVersionInvalid) {
    EXPECT_FALSE(OperatingSystemInspector::read().valid);
    // A query that finds nothing is still marked as made, which keeps "not asked yet" apart from
    // "asked without success".
    EXPECT_TRUE(OperatingSystemInspector::read().queried);
    setVersion(u"9.0.8112");
    // Three parts are not filled up with a zero; the whole version is rejected.
    EXPECT_FALSE(OperatingSystemInspector::read().valid);
}

} // namespace
