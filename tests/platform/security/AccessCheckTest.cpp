/*
 * Tests the access decision and the inheritance of access entries on descriptors written as SDDL
 * text. Two parameterised fixtures run tables of cases: one parses a descriptor and checks it
 * against a token, the other derives a child's descriptor from its parent's and inspects the
 * entries. Tokens are built for Linux user 4242, so results do not depend on who runs the tests.
 * Single tests add the cases that do not fit a table: owner rights, creator-owner entries,
 * inherited labels and renewed inheritance.
 */
#include "platform/security/AccessCheck.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/SddlDecoder.h"
#include "platform/security/SecurityInheritance.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace win;

// One decision: expected is the error code, with 0 for success, and granted is the mask handed
// back, which is 0 in the refused cases.
struct CheckCase {
    const char* name;
    const char16_t* sddl;
    ACCESS_MASK desired;
    DWORD expected;
    ACCESS_MASK granted;
};

// The fixture also serves a plain TEST_F below. That test has no parameter, so it must not call
// GetParam.
class AccessCheckTableTest : public corvane::testing::FreshMachineTest,
                             public ::testing::WithParamInterface<CheckCase> {};

// The token is an ordinary user (uid 4242) at medium integrity, member of
// Users, Authenticated Users, INTERACTIVE and Everyone.
TEST_P(AccessCheckTableTest, DecidesAsWindowsDoes) {
    const CheckCase& sample = GetParam();
    const TokenData token(TokenData::forLinuxUser(4242), TokenImpersonation, SecurityImpersonation);
    const std::optional<DescriptorModel> descriptor = SddlDecoder::parse(sample.sddl);
    ASSERT_TRUE(descriptor.has_value()) << sample.name;
    // A filler that no case expects, so the last check proves that the mask is written on refusal
    // too.
    ACCESS_MASK granted = 0xDEAD;
    EXPECT_EQ(ObjectAccessCheck::check(*descriptor, token, sample.desired, mappings::kRegistryKey,
                                       granted),
              sample.expected)
        << sample.name;
    EXPECT_EQ(granted, sample.granted) << sample.name;
}

// Entries are taken in order until the wanted bits are settled. For 3, Users gives 0x1 and
// Everyone 0x2, which together suffice. With the deny of 0x2 first, the later allow comes too
// late; with the allow first, the bit is already granted and the deny has no effect. A missing or
// null DACL allows everything, while an empty one grants nothing. The label cases show that the
// integrity rule stops a write to a higher object even though the DACL would allow it.
INSTANTIATE_TEST_SUITE_P(
    Rules, AccessCheckTableTest,
    ::testing::Values(
        CheckCase{"no DACL allows all", u"O:SY", KEY_ALL_ACCESS, 0, KEY_ALL_ACCESS},
        CheckCase{"null DACL allows all", u"D:NO_ACCESS_CONTROL", KEY_READ, 0, KEY_READ},
        CheckCase{"empty DACL refuses", u"D:", KEY_READ, ERROR_ACCESS_DENIED, 0},
        CheckCase{"generic read is mapped", u"D:(A;;KR;;;BU)", GENERIC_READ, 0, KEY_READ},
        CheckCase{"a group entry grants", u"D:(A;;GA;;;AU)", KEY_SET_VALUE, 0, KEY_SET_VALUE},
        CheckCase{"rights add up", u"D:(A;;0x1;;;BU)(A;;0x2;;;WD)", 3, 0, 3},
        CheckCase{"deny first wins", u"D:(D;;0x2;;;WD)(A;;GA;;;BU)", 2, ERROR_ACCESS_DENIED, 0},
        CheckCase{"allow before deny wins", u"D:(A;;GA;;;BU)(D;;0x2;;;WD)", 2, 0, 2},
        CheckCase{"inherit-only entries do not count", u"D:(A;OICIIO;GA;;;BU)", 1,
                  ERROR_ACCESS_DENIED, 0},
        CheckCase{"other trustees do not count", u"D:(A;;GA;;;BA)", 1, ERROR_ACCESS_DENIED, 0},
        CheckCase{"maximum allowed takes what there is", u"D:(A;;KR;;;BU)", MAXIMUM_ALLOWED, 0,
                  KEY_READ},
        CheckCase{"maximum allowed of nothing refuses", u"D:", MAXIMUM_ALLOWED, ERROR_ACCESS_DENIED,
                  0},
        CheckCase{"no write up to a high object", u"D:(A;;GA;;;WD)S:(ML;;NW;;;HI)", KEY_SET_VALUE,
                  ERROR_ACCESS_DENIED, 0},
        CheckCase{"reading a high object is fine", u"D:(A;;GA;;;WD)S:(ML;;NW;;;HI)", KEY_READ, 0,
                  KEY_READ},
        CheckCase{"a low object takes writes", u"D:(A;;GA;;;WD)S:(ML;;NW;;;LW)", KEY_SET_VALUE, 0,
                  KEY_SET_VALUE},
        CheckCase{"the audit right needs its privilege", u"D:(A;;GA;;;WD)", ACCESS_SYSTEM_SECURITY,
                  ERROR_PRIVILEGE_NOT_HELD, 0}),
    [](const auto& param) {
        // gtest accepts letters, digits and underscores in parameter names, so "deny first wins"
        // becomes "deny_first_wins". The results must stay unique within the table.
        std::string name = param.param.name;
        for (char& c : name) {
            // The cast matters because isalnum is undefined for negative char values.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(AccessCheckTableTest, TheOwnerMayAlwaysReadAndChangeTheDacl) {
    const TokenData token(TokenData::forLinuxUser(4242), TokenImpersonation, SecurityImpersonation);
    DescriptorModel descriptor = *SddlDecoder::parse(u"D:(D;;GA;;;WD)");
    // The SDDL text names no owner, so it is set here to the token's user, which is what triggers
    // the owner's rights.
    descriptor.owner = token.user();
    ACCESS_MASK granted = 0;
    EXPECT_EQ(ObjectAccessCheck::check(descriptor, token, READ_CONTROL | WRITE_DAC, mappings::kFile,
                                       granted),
              ERROR_SUCCESS);
    // The owner's implicit rights end at reading and changing the DACL. FILE_GENERIC_READ also
    // asks for the file's data, which the deny entry refuses.
    EXPECT_EQ(
        ObjectAccessCheck::check(descriptor, token, FILE_GENERIC_READ, mappings::kFile, granted),
        ERROR_ACCESS_DENIED);
}

// One inheritance step: a parent DACL with a single entry, the kind of child, and the flags the
// child's copy must carry.
struct InheritCase {
    const char* name;
    const char16_t* parent;
    bool container;
    BYTE expectedFlags; // 0xFF: nothing inherited
};

class InheritanceTest : public corvane::testing::FreshMachineTest,
                        public ::testing::WithParamInterface<InheritCase> {};

TEST_P(InheritanceTest, FollowsTheWindowsRules) {
    const InheritCase& sample = GetParam();
    const TokenData creator(TokenData::forLinuxUser(4242), TokenPrimary, SecurityImpersonation);
    const DescriptorModel parent = *SddlDecoder::parse(sample.parent);
    const DescriptorModel child =
        SecurityInheritance::forNewObject(&parent, nullptr, sample.container, creator);
    ASSERT_TRUE(child.dacl.has_value());
    if (sample.expectedFlags == 0xFF) {
        // Nothing to inherit: the creator's default DACL.
        ASSERT_EQ(child.dacl->entries.size(), 3u) << sample.name;
        EXPECT_EQ(child.dacl->entries[2].sid(), creator.user());
        return;
    }
    // Fatal on purpose, since entry 0 is read next.
    ASSERT_EQ(child.dacl->entries.size(), 1u) << sample.name;
    EXPECT_EQ(child.dacl->entries[0].flags(), sample.expectedFlags) << sample.name;
    EXPECT_EQ(child.owner, creator.user());
}

// The plain numbers are flag bits: 1 for object inherit, 2 for container inherit. An OI entry does
// not apply to a folder but must reach the files below it, so it becomes inherit-only: 0x10 | 0x08
// | 1 = 0x19. NP stops further passing on, so OICINP leaves just 0x10, and OINP on a folder would
// neither apply nor pass on, so nothing is inherited. An inherit-only entry loses that flag on
// reaching an object and takes effect there.
INSTANTIATE_TEST_SUITE_P(
    Rules, InheritanceTest,
    ::testing::Values(
        InheritCase{"CI to a container", u"D:(A;CI;GA;;;BU)", true, INHERITED_ACE | 2},
        InheritCase{"CI to an object", u"D:(A;CI;GA;;;BU)", false, 0xFF},
        InheritCase{"OI to a container passes on", u"D:(A;OI;GA;;;BU)", true,
                    INHERITED_ACE | INHERIT_ONLY_ACE | 1},
        InheritCase{"OI to an object", u"D:(A;OI;GA;;;BU)", false, INHERITED_ACE},
        InheritCase{"OICI to a container", u"D:(A;OICI;GA;;;BU)", true, INHERITED_ACE | 3},
        InheritCase{"OICINP to a container", u"D:(A;OICINP;GA;;;BU)", true, INHERITED_ACE},
        InheritCase{"OINP to a container", u"D:(A;OINP;GA;;;BU)", true, 0xFF},
        InheritCase{"IO entries are inherited", u"D:(A;OICIIO;GA;;;BU)", false, INHERITED_ACE},
        InheritCase{"explicit non-inheritable", u"D:(A;;GA;;;BU)", true, 0xFF}),
    [](const auto& param) {
        std::string name = param.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(InheritanceTest, CreatorOwnerBecomesTheCreatorAndLabelsAreInherited) {
    const TokenData creator(TokenData::forLinuxUser(4242), TokenPrimary, SecurityImpersonation);
    const DescriptorModel parent = *SddlDecoder::parse(u"D:(A;OICI;GA;;;CO)S:(ML;OICI;NW;;;LW)");
    const DescriptorModel folder =
        SecurityInheritance::forNewObject(&parent, nullptr, true, creator);
    // One parent entry becomes two: the first applies to this folder and names the real creator,
    // the second keeps the placeholder for objects created further down. The second must be
    // inherit-only, with flags 0x10 | 0x08 | 3 = 0x1B.
    ASSERT_EQ(folder.dacl->entries.size(), 2u);
    EXPECT_EQ(folder.dacl->entries[0].sid(), creator.user());
    EXPECT_EQ(folder.dacl->entries[0].flags(), INHERITED_ACE);
    EXPECT_EQ(folder.dacl->entries[1].sid(), wellknown::creatorOwner());
    EXPECT_EQ(folder.dacl->entries[1].flags(), INHERITED_ACE | INHERIT_ONLY_ACE | 3);
    DWORD policy = 0;
    // 0x1000 is the low integrity level, which reached the folder through the parent's inheritable
    // LW label.
    EXPECT_EQ(ObjectAccessCheck::integrityOf(folder, policy), 0x1000u);
}

TEST_F(InheritanceTest, ReinheritRenewsOnlyTheInheritedPartUnlessProtected) {
    const DescriptorModel parent = *SddlDecoder::parse(u"D:(A;OICI;0x1;;;WD)");
    // Distinct masks show where an entry came from: 0x2 is explicit, 0x4 is an old inherited entry
    // marked ID, and the parent offers 0x1.
    const DescriptorModel child = *SddlDecoder::parse(u"D:(A;;0x2;;;BU)(A;ID;0x4;;;BA)");
    const DescriptorModel renewed = SecurityInheritance::reinherit(child, parent, false);
    ASSERT_EQ(renewed.dacl->entries.size(), 2u);
    // The explicit 2 survives in first place, the stale 4 is dropped and the parent's 1 follows.
    // Explicit entries must come before inherited ones, because the check reads them in order.
    EXPECT_EQ(renewed.dacl->entries[0].mask(), 2u);
    EXPECT_EQ(renewed.dacl->entries[1].mask(), 1u);
    // The P flag protects the DACL, so the parent's entry is not added and the count stays at one.
    const DescriptorModel guarded = *SddlDecoder::parse(u"D:P(A;;0x2;;;BU)");
    EXPECT_EQ(SecurityInheritance::reinherit(guarded, parent, false).dacl->entries.size(), 1u);
}

} // namespace
