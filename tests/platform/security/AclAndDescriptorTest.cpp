/*
 * Exercises the access-control layer from single ACEs up to whole security descriptors, with
 * Win32-style calls that signal failure through their result. Lists are built in stack buffers or
 * merged through a fixture that owns the results, then flattened by one helper into plain values,
 * so a test compares type, flags, mask and SID in list order. The descriptor tests start from SDDL
 * text, convert between layouts and feed in broken text or bytes. A buffer must go through
 * InitializeAcl before entries are added, and what the library allocates goes back through
 * LocalFree.
 */
#include "platform/kernel/Heap.h"
#include "platform/kernel/LastError.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/EntriesInAcl.h"
#include "platform/security/SddlDecoder.h"
#include "platform/security/SidFunctions.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace win;

// Casts away const because the ACL functions take a non-const PSID. The pointer borrows the Sid's
// own bytes, so the Sid has to live until the call returns; a temporary in the same expression
// does.
PSID sidOf(const Sid& sid) {
    return const_cast<BYTE*>(sid.data());
}

// One ACE reduced to comparable values. The defaulted equality is what lets whole vectors of
// entries be compared in a single expectation.
struct Entry {
    BYTE type;
    BYTE flags;
    ACCESS_MASK mask;
    std::string sid;
    friend bool operator==(const Entry&, const Entry&) = default;
};

// Type and flags are BYTEs, which a stream would print as characters, hence the casts to int.
std::ostream& operator<<(std::ostream& out, const Entry& entry) {
    return out << int(entry.type) << "/" << int(entry.flags) << "/" << std::hex << entry.mask << "/"
               << entry.sid;
}

// Takes the entry count from GetAclInformation and then fetches each ACE by index, so the result
// keeps the list order. Allowed, denied and mandatory label ACEs share one layout (header, mask,
// SID), which is why one cast serves them all.
std::vector<Entry> entriesOf(PACL acl) {
    std::vector<Entry> entries;
    ACL_SIZE_INFORMATION size{};
    EXPECT_TRUE(GetAclInformation(acl, &size, sizeof(size), AclSizeInformation));
    for (DWORD i = 0; i < size.AceCount; ++i) {
        void* ace = nullptr;
        EXPECT_TRUE(GetAce(acl, i, &ace));
        const auto* header = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        // The SID starts after the 4-byte header and the 4-byte mask. An ACE of 20 bytes therefore
        // leaves 12 for the SID, the length of S-1-5-18. The result is dereferenced at once, so
        // the helper is for lists with well-formed SIDs.
        const Sid sid = *Sid::fromBytes(&header->SidStart, header->Header.AceSize - 8u);
        entries.push_back(
            {header->Header.AceType, header->Header.AceFlags, header->Mask, sid.narrowText()});
    }
    return entries;
}

TEST(AclFunctionsTest, BuildsAnAclInPlaceAndRefusesWhatDoesNotFit) {
    // Sized to the byte: 8 for the ACL header, 20 for an ACE with a one-part SID (8 + 12), and 24
    // for one with a two-part SID (8 + 16). That is 52 bytes, and nothing is left after two
    // entries.
    alignas(4) BYTE block[8 + 20 + 24];
    auto* acl = reinterpret_cast<PACL>(block);
    ASSERT_TRUE(InitializeAcl(acl, sizeof(block), ACL_REVISION));
    const Sid system = wellknown::localSystem();
    const Sid admins = wellknown::administrators();
    // The flags value 3 is OBJECT_INHERIT_ACE (1) plus CONTAINER_INHERIT_ACE (2).
    ASSERT_TRUE(AddAccessAllowedAceEx(acl, ACL_REVISION, 3, GENERIC_ALL, sidOf(system)));
    ASSERT_TRUE(AddAccessDeniedAceEx(acl, ACL_REVISION, 0, WRITE_DAC, sidOf(admins)));
    // Another entry for SYSTEM would need 20 bytes where none are free. The comparison that
    // follows also shows that the refused call left the list as it was.
    EXPECT_FALSE(AddAccessAllowedAce(acl, ACL_REVISION, 1, sidOf(system)));
    EXPECT_EQ(GetLastError(), ERROR_ALLOTTED_SPACE_EXCEEDED);
    EXPECT_EQ(entriesOf(acl), (std::vector<Entry>{{0, 3, GENERIC_ALL, "S-1-5-18"},
                                                  {1, 0, WRITE_DAC, "S-1-5-32-544"}}));
    ACL_SIZE_INFORMATION size{};
    ASSERT_TRUE(GetAclInformation(acl, &size, sizeof(size), AclSizeInformation));
    EXPECT_EQ(size.AclBytesInUse, sizeof(block));
    EXPECT_EQ(size.AclBytesFree, 0u);
    void* ace = nullptr;
    // Two entries have the indexes 0 and 1, so 2 is the first index out of range.
    EXPECT_FALSE(GetAce(acl, 2, &ace));
}

TEST(AclFunctionsTest, AddAceInsertsCopiedEntriesWhereAsked) {
    alignas(4) BYTE source[64];
    alignas(4) BYTE target[128];
    auto* from = reinterpret_cast<PACL>(source);
    auto* to = reinterpret_cast<PACL>(target);
    ASSERT_TRUE(InitializeAcl(from, sizeof(source), ACL_REVISION));
    ASSERT_TRUE(InitializeAcl(to, sizeof(target), ACL_REVISION));
    const Sid users = wellknown::users();
    const Sid everyone = wellknown::everyone();
    ASSERT_TRUE(AddAccessAllowedAce(from, ACL_REVISION, 1, sidOf(users)));
    ASSERT_TRUE(AddAccessAllowedAce(to, ACL_REVISION, 2, sidOf(everyone)));
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(from, 0, &ace));
    // Index 0 puts the copied entry before the one for Everyone. The source pointer still points
    // into the other list, and the length comes from the ACE's own header.
    ASSERT_TRUE(AddAce(to, ACL_REVISION, 0, ace, static_cast<ACE_HEADER*>(ace)->AceSize));
    EXPECT_EQ(entriesOf(to), (std::vector<Entry>{{0, 0, 1, "S-1-5-32-545"}, {0, 0, 2, "S-1-1-0"}}));
    // MAXDWORD asks for the end of the list, so the position is valid. The length is what fails: 3
    // bytes cannot hold even the 4-byte ACE header.
    EXPECT_FALSE(AddAce(to, ACL_REVISION, MAXDWORD, ace, 3));
}

TEST(AclFunctionsTest, RefusesAnAclWhoseEntriesRunPastItsSize) {
    alignas(4) BYTE block[32];
    auto* acl = reinterpret_cast<PACL>(block);
    ASSERT_TRUE(InitializeAcl(acl, sizeof(block), ACL_REVISION));
    ASSERT_TRUE(AddAccessAllowedAce(acl, ACL_REVISION, 1, sidOf(wellknown::everyone())));
    // Header and one entry take 8 + 20 = 28 of the 32 bytes. The raised count promises two more
    // entries, which the remaining 4 bytes cannot hold.
    acl->AceCount = 3;
    EXPECT_FALSE(IsValidAcl(acl));
    void* ace = nullptr;
    // Entry 0 is itself intact, yet it is refused, because the list is judged as a whole before an
    // entry is handed out.
    EXPECT_FALSE(GetAce(acl, 0, &ace));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ACL);
}

// Keeps every merged list until the fixture is destroyed. A test can therefore pass one result as
// the old list of the next merge without freeing anything in between.
class EntriesInAclTest : public corvane::testing::FreshMachineTest {
protected:
    PACL merge(PACL old, std::vector<EXPLICIT_ACCESS_W> entries, DWORD expected = ERROR_SUCCESS) {
        PACL merged = nullptr;
        EXPECT_EQ(
            SetEntriesInAclW(static_cast<ULONG>(entries.size()), entries.data(), old, &merged),
            expected);
        owned_.push_back(merged);
        return merged;
    }
    // The structure carries the trustee name as a pointer, so the name must stay valid until the
    // merge has run. The string literals used here do.
    static EXPLICIT_ACCESS_W entry(const char16_t* name, DWORD mask, ACCESS_MODE mode,
                                   DWORD inheritance = 0) {
        EXPLICIT_ACCESS_W access{};
        BuildExplicitAccessWithNameW(&access, const_cast<LPWSTR>(name), mask, mode, inheritance);
        return access;
    }
    ~EntriesInAclTest() override {
        for (PACL acl : owned_) {
            LocalFree(reinterpret_cast<HLOCAL>(acl));
        }
    }

private:
    std::vector<PACL> owned_;
};

TEST_F(EntriesInAclTest, GrantJoinsSetReplacesDenyGoesFirstRevokeRemoves) {
    PACL acl = merge(nullptr, {entry(u"Users", FILE_GENERIC_READ, GRANT_ACCESS, 3)});
    // The second grant for Users is joined to its existing entry, giving FILE_GENERIC_READ |
    // DELETE in one ACE with flags 3. The deny entry comes out first although it is passed second,
    // because explicit denials go before explicit grants.
    acl =
        merge(acl, {entry(u"Users", DELETE, GRANT_ACCESS, 3), entry(u"Everyone", 0x20, DENY_ACCESS),
                    entry(u"SYSTEM", GENERIC_ALL, GRANT_ACCESS)});
    EXPECT_EQ(entriesOf(acl),
              (std::vector<Entry>{{1, 0, 0x20, "S-1-1-0"},
                                  {0, 3, FILE_GENERIC_READ | DELETE, "S-1-5-32-545"},
                                  {0, 0, GENERIC_ALL, "S-1-5-18"}}));
    // SET_ACCESS discards what the list held for Everyone, here the denial, and adds a fresh grant
    // at the end. Joining would have left the denial in force.
    acl = merge(acl, {entry(u"Everyone", 1, SET_ACCESS)});
    EXPECT_EQ(entriesOf(acl),
              (std::vector<Entry>{{0, 3, FILE_GENERIC_READ | DELETE, "S-1-5-32-545"},
                                  {0, 0, GENERIC_ALL, "S-1-5-18"},
                                  {0, 0, 1, "S-1-1-0"}}));
    // The name with its domain resolves to the same SID as plain "Users", S-1-5-32-545, so it
    // finds the entry made under the shorter name. Revoking removes the whole entry, whatever the
    // mask.
    acl = merge(acl, {entry(u"BUILTIN\\Users", 0, REVOKE_ACCESS)});
    EXPECT_EQ(entriesOf(acl),
              (std::vector<Entry>{{0, 0, GENERIC_ALL, "S-1-5-18"}, {0, 0, 1, "S-1-1-0"}}));
}

TEST_F(EntriesInAclTest, KeepsInheritedEntriesLastAndFailsForAnUnknownTrustee) {
    alignas(4) BYTE block[64];
    auto* old = reinterpret_cast<PACL>(block);
    ASSERT_TRUE(InitializeAcl(old, sizeof(block), ACL_REVISION));
    ASSERT_TRUE(
        AddAccessAllowedAceEx(old, ACL_REVISION, INHERITED_ACE, 7, sidOf(wellknown::users())));
    // Both entries name Users, but the inherited one is neither joined nor replaced. The new
    // explicit entry is placed before it.
    const PACL acl = merge(old, {entry(u"Users", 0x10, DENY_ACCESS)});
    EXPECT_EQ(entriesOf(acl), (std::vector<Entry>{{1, 0, 0x10, "S-1-5-32-545"},
                                                  {0, INHERITED_ACE, 7, "S-1-5-32-545"}}));
    // A marker that is never dereferenced: if it is still there after the failed call, the output
    // pointer was not written. The merge helper cannot show this, since it starts from null.
    PACL unchanged = reinterpret_cast<PACL>(0x1);
    auto unknown = entry(u"nobody at all", 1, GRANT_ACCESS);
    EXPECT_EQ(SetEntriesInAclW(1, &unknown, old, &unchanged), ERROR_NONE_MAPPED);
    EXPECT_EQ(unchanged, reinterpret_cast<PACL>(0x1));
}

TEST(DescriptorFunctionsTest, ConvertsBetweenAbsoluteAndSelfRelativeWithTheSizeProtocol) {
    PSECURITY_DESCRIPTOR selfRelative = nullptr;
    DWORD length = 0;
    // The text yields a protected DACL with an inheritable grant for SYSTEM and a denial for
    // Everyone, and a SACL with a low mandatory label.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
        u"O:BAG:SYD:P(A;OICI;GA;;;SY)(D;;0x20;;;WD)S:(ML;OICI;NW;;;LW)", SDDL_REVISION_1,
        &selfRelative, &length));
    EXPECT_EQ(GetSecurityDescriptorLength(selfRelative), length);

    SECURITY_DESCRIPTOR absolute{};
    DWORD absoluteSize = sizeof(absolute);
    DWORD sizes[4] = {0, 0, 0, 0};
    // The first call offers no room for the parts. It has to fail and fill in the needed sizes in
    // the order DACL, SACL, owner, group; the second call passes buffers of exactly those sizes.
    EXPECT_FALSE(MakeAbsoluteSD(selfRelative, &absolute, &absoluteSize, nullptr, &sizes[0], nullptr,
                                &sizes[1], nullptr, &sizes[2], nullptr, &sizes[3]));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // On a 64-bit build the absolute form is 4 bytes of revision and control, 4 of padding and
    // four 8-byte pointers, 40 in all. A SID takes 8 bytes plus 4 per sub-authority: 16 for
    // Administrators, 12 for SYSTEM.
    EXPECT_EQ(absoluteSize, 40u);
    EXPECT_EQ(sizes[2], 16u);
    EXPECT_EQ(sizes[3], 12u);
    std::vector<BYTE> dacl(sizes[0]), sacl(sizes[1]), owner(sizes[2]), group(sizes[3]);
    ASSERT_TRUE(MakeAbsoluteSD(selfRelative, &absolute, &absoluteSize,
                               reinterpret_cast<PACL>(dacl.data()), &sizes[0],
                               reinterpret_cast<PACL>(sacl.data()), &sizes[1], owner.data(),
                               &sizes[2], group.data(), &sizes[3]));
    EXPECT_TRUE(IsValidSecurityDescriptor(&absolute));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(&absolute, &control, &revision));
    // The comparison is exact, so it also proves that SE_SELF_RELATIVE was dropped on the way to
    // the absolute form.
    EXPECT_EQ(control, SE_DACL_PRESENT | SE_SACL_PRESENT | SE_DACL_PROTECTED);
    EXPECT_EQ(entriesOf(absolute.Dacl),
              (std::vector<Entry>{{0, 3, GENERIC_ALL, "S-1-5-18"}, {1, 0, 0x20, "S-1-1-0"}}));
    // Type 0x11 is the mandatory label ACE, mask 1 means no write up, and S-1-16-4096 is the low
    // integrity level.
    EXPECT_EQ(entriesOf(absolute.Sacl), (std::vector<Entry>{{0x11, 3, 1, "S-1-16-4096"}}));

    DWORD back = 0;
    // The same size protocol in the other direction. The absolute form points into the four
    // vectors above, so they must stay alive until the second of these calls is done.
    EXPECT_FALSE(MakeSelfRelativeSD(&absolute, nullptr, &back));
    EXPECT_EQ(back, length);
    std::vector<BYTE> again(back);
    ASSERT_TRUE(MakeSelfRelativeSD(&absolute, again.data(), &back));
    EXPECT_EQ(again, std::vector<BYTE>(static_cast<BYTE*>(selfRelative),
                                       static_cast<BYTE*>(selfRelative) + length));
    LocalFree(static_cast<HLOCAL>(selfRelative));
}

TEST(DescriptorFunctionsTest, AnEmptyDaclFromSddlIsPresentAndEmpty) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A DACL that is present but empty grants nothing, while a null DACL grants everything. Hence
    // the separate checks for presence, a non-null pointer and a zero count.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:", SDDL_REVISION_1,
                                                                     &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = TRUE;
    PACL dacl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    EXPECT_TRUE(present);
    ASSERT_NE(dacl, nullptr);
    EXPECT_EQ(dacl->AceCount, 0);
    LocalFree(static_cast<HLOCAL>(descriptor));
}

TEST(DescriptorFunctionsTest, RefusesMalformedSddl) {
    // Each text breaks one rule. Among them are five fields instead of six, a section given twice,
    // a grant placed in the SACL, and the mask 0x1FFFFFFFF, which needs 33 bits where a mask has
    // 32.
    for (const char16_t* text : {u"D:(A;;GA;;;XX)", u"D:(A;;GA;;SY)", u"D:(Q;;GA;;;SY)", u"X:",
                                 u"D:D:", u"D:(A;ZZ;GA;;;SY)", u"D:(A;;GA;;;SY", u"S:(A;;GA;;;SY)",
                                 u"O:S-1-5-", u"D:(A;;GA;a;;SY)", u"D:(A;;0x1FFFFFFFF;;;SY)"}) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_FALSE(ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1,
                                                                          &descriptor, nullptr))
            << std::string(text, text + std::char_traits<char16_t>::length(text));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(DescriptorBytesTest, RefusesStoredBytesWhosePartsLieOutside) {
    const std::optional<DescriptorModel> model = SddlDecoder::parse(u"O:SYD:(A;;GA;;;BA)");
    ASSERT_TRUE(model.has_value());
    std::vector<BYTE> bytes = DescriptorBytes::buildSelfRelative(*model);
    EXPECT_TRUE(DescriptorBytes::parseSelfRelative(bytes.data(), bytes.size()).has_value());
    // One byte less cuts into the last part, so this checks the exact end and not only the
    // offsets.
    EXPECT_FALSE(DescriptorBytes::parseSelfRelative(bytes.data(), bytes.size() - 1).has_value());
    // Byte 16 is the low byte of the little-endian DACL offset, after revision and control (4
    // bytes) and the owner, group and SACL offsets (12). The descriptor is 20 + 12 + 32 = 64 bytes
    // long, and 0xF0 makes the offset 240.
    bytes[16] = 0xF0; // the DACL offset points past the end
    EXPECT_FALSE(DescriptorBytes::parseSelfRelative(bytes.data(), bytes.size()).has_value());
}

} // namespace
