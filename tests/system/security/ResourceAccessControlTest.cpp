/*
 * Checks the code that edits access lists and integrity labels on an object given by handle,
 * together with its conversions between account names, SIDs and SID texts. A test sets a known
 * descriptor from SDDL, makes one or two edits and compares the complete list of entries, so
 * order, flags and untouched entries are checked too. Other tests build a descriptor in memory
 * without writing it to an object. The last group checks the key name derived from the account a
 * thread runs as, which depends on the thread's token and not on the object.
 */
#include "system/security/ResourceAccessControl.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/Heap.h"
#include "platform/machine/Machine.h"
#include "platform/security/AccessCheck.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/SddlDecoder.h"
#include "platform/security/SidFunctions.h"
#include "platform/security/ThreadIdentity.h"
#include "platform/security/TokenFunctions.h"
#include "support/AclEntries.h"
#include "support/FreshMachine.h"
#include "system/security/XAbsoluteSecurityDescriptorWrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// Reads up to the first NUL, so it relies on GetAsUtf8 ending its bytes with one.
std::string narrow(const CXString& text) {
    const std::vector<char> bytes = text.GetAsUtf8();
    return std::string(bytes.data());
}

using Entry = corvane::testing::AclEntry;

// A token object of its own as the object under edit: the stand-in keeps its
// descriptor in memory (SE_KERNEL_OBJECT).
class ResourceAccessControlTest : public corvane::testing::FreshMachineTest {
protected:
    // Duplicates the process token so that edits to its descriptor do not touch the token the test
    // itself runs under. The duplicate stands alone, so the source handle can be closed at once.
    ResourceAccessControlTest() {
        HANDLE process = nullptr;
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE, &process));
        EXPECT_TRUE(DuplicateTokenEx(process, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                                     TokenPrimary, &object_));
        CloseHandle(process);
    }
    ~ResourceAccessControlTest() override { CloseHandle(object_); }

    // Replaces the object's descriptor parts from SDDL.
    void setDescriptor(const char16_t* sddl, SECURITY_INFORMATION information) {
        // The information argument decides which parts SetSecurityInfo applies; the pointer of a
        // part that is not selected is ignored.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1,
                                                                         &descriptor, nullptr));
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        // Both pointers start as null and stay so when the SDDL text has no such part, because the
        // getters do not write the pointer of an absent list.
        PACL dacl = nullptr;
        PACL sacl = nullptr;
        GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
        GetSecurityDescriptorSacl(descriptor, &present, &sacl, &defaulted);
        ASSERT_EQ(
            SetSecurityInfo(object_, SE_KERNEL_OBJECT, information, nullptr, nullptr, dacl, sacl),
            ERROR_SUCCESS);
        // The lists lie inside this descriptor, so it may be freed only after SetSecurityInfo has
        // used them.
        LocalFree(static_cast<HLOCAL>(descriptor));
    }

    std::vector<Entry> entries(SECURITY_INFORMATION information, WORD* control = nullptr) {
        PACL dacl = nullptr;
        PACL sacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_EQ(GetSecurityInfo(object_, SE_KERNEL_OBJECT, information, nullptr, nullptr, &dacl,
                                  &sacl, &descriptor),
                  ERROR_SUCCESS);
        // Expects one kind of information per call: anything other than exactly
        // DACL_SECURITY_INFORMATION returns the entries of the system list, where the label lives.
        // They are collected before the descriptor is freed.
        std::vector<Entry> found =
            corvane::testing::aclEntries(information == DACL_SECURITY_INFORMATION ? dacl : sacl);
        if (control != nullptr) {
            DWORD revision = 0;
            GetSecurityDescriptorControl(descriptor, control, &revision);
        }
        LocalFree(static_cast<HLOCAL>(descriptor));
        return found;
    }

    // Owned by the fixture and closed in its destructor; the controls under test only borrow it.
    HANDLE object_ = nullptr;
};

TEST_F(ResourceAccessControlTest, GrantingTwiceLeavesOneAllowEntryAndKeepsTheOthers) {
    // Starts with an allow and a deny entry for Users and an allow entry for Everyone, so the
    // grant has one entry to replace and two to leave alone.
    setDescriptor(u"D:(A;;0x1;;;BU)(D;;0x2;;;BU)(A;;0x4;;;WD)", DACL_SECURITY_INFORMATION);
    ResourceAccessControl control(SE_KERNEL_OBJECT, object_);
    ASSERT_TRUE(control.GrantAccessRights(0x1F01FF, u"BUILTIN\\Users"));
    // The name without its domain resolves to the same SID, S-1-5-32-545, so this repeats the
    // first grant instead of adding to it.
    ASSERT_TRUE(control.GrantAccessRights(0x1F01FF, u"Users"));
    // The old allow entry with mask 0x1 is gone, and the new one stands at the end with
    // inheritance flags 3. The other two keep their order, masks and flags 0.
    EXPECT_EQ(entries(DACL_SECURITY_INFORMATION),
              (std::vector<Entry>{{1, 0, 0x2, "S-1-5-32-545"},
                                  {0, 0, 0x4, "S-1-1-0"},
                                  {0, 3, 0x1F01FF, "S-1-5-32-545"}}));
}

TEST_F(ResourceAccessControlTest, DenyingReplacesOnlyTheDenyEntry) {
    setDescriptor(u"D:(D;OICI;0x2;;;WD)(A;;0x1;;;WD)", DACL_SECURITY_INFORMATION);
    ResourceAccessControl control(SE_KERNEL_OBJECT, object_);
    // The new mask replaces the old one: the result is 0x20, not 0x22, and the allow entry for the
    // same account stays.
    ASSERT_TRUE(control.DenyAccessRights(0x20, u"\\Everyone"));
    EXPECT_EQ(entries(DACL_SECURITY_INFORMATION),
              (std::vector<Entry>{{1, 3, 0x20, "S-1-1-0"}, {0, 0, 0x1, "S-1-1-0"}}));
}

TEST_F(ResourceAccessControlTest, ProtectingDropsTheInheritedEntries) {
    // ID marks the first entry as inherited; the second is the object's own.
    setDescriptor(u"D:(A;ID;0x1;;;WD)(A;;0x2;;;BA)", DACL_SECURITY_INFORMATION);
    ResourceAccessControl control(SE_KERNEL_OBJECT, object_);
    ASSERT_TRUE(control.ChangeAccessRightsAndIntegrityLevel(0x4, GRANT_ACCESS, 0, u"SYSTEM", true));
    WORD bits = 0;
    // Only the entry marked as inherited is dropped. The object's own entry for S-1-5-32-544 keeps
    // its flags 0, and the new one follows it.
    EXPECT_EQ(entries(DACL_SECURITY_INFORMATION, &bits),
              (std::vector<Entry>{{0, 0, 0x2, "S-1-5-32-544"}, {0, 3, 0x4, "S-1-5-18"}}));
    EXPECT_NE(bits & SE_DACL_PROTECTED, 0);
}

TEST_F(ResourceAccessControlTest, AnUnresolvableTrusteeChangesNothing) {
    setDescriptor(u"D:(A;;0x1;;;WD)", DACL_SECURITY_INFORMATION);
    ResourceAccessControl control(SE_KERNEL_OBJECT, object_);
    // A name that cannot be resolved fails the edit before anything is written, as the unchanged
    // list below shows.
    EXPECT_FALSE(control.GrantAccessRights(0x1F01FF, u"NO SUCH DOMAIN\\nobody"));
    EXPECT_EQ(entries(DACL_SECURITY_INFORMATION), (std::vector<Entry>{{0, 0, 0x1, "S-1-1-0"}}));
    // The lookup reports an unknown name through an empty text, so callers must test for that
    // before using the result.
    EXPECT_TRUE(ResourceAccessControl::GetStringSidFromTrusteeName(u"nobody at all").IsEmpty());
    EXPECT_EQ(narrow(ResourceAccessControl::GetStringSidFromTrusteeName(u"Authenticated Users")),
              "S-1-5-11");
}

TEST_F(ResourceAccessControlTest, SetsAndReadsTheIntegrityLabel) {
    // An empty system list gives the test a starting point without a label.
    setDescriptor(u"S:", LABEL_SECURITY_INFORMATION);
    ResourceAccessControl control(SE_KERNEL_OBJECT, object_);
    unsigned long error = 99;
    // An object without a label reads as 0x2000, medium, and this is no error: the 99 is reset to
    // 0.
    EXPECT_EQ(control.GetIntegrityLevel(error), 0x2000u);
    EXPECT_EQ(error, 0u);
    // Setting the level that an unlabelled object has anyway stores no entry, so the system list
    // stays empty.
    ASSERT_TRUE(control.SetIntegrityLevel(0x2000));
    EXPECT_TRUE(entries(LABEL_SECURITY_INFORMATION).empty());
    ASSERT_TRUE(control.SetIntegrityLevel(0x1000));
    // 0x1000 is 4096, the last part of the label's SID. Mask 1 forbids writing from lower levels,
    // and flags 3 pass the label on to objects below.
    EXPECT_EQ(entries(LABEL_SECURITY_INFORMATION),
              (std::vector<Entry>{{SYSTEM_MANDATORY_LABEL_ACE_TYPE, 3, 1, "S-1-16-4096"}}));
    EXPECT_EQ(control.GetIntegrityLevel(error), 0x1000u);
}

TEST_F(ResourceAccessControlTest, NoChangeAskedTouchesNothing) {
    ResourceAccessControl control(SE_KERNEL_OBJECT, object_);
    // While this object lives, reading the descriptor fails, which exposes any call that tries to
    // read it.
    const machine::ScopedFailure failing("GetSecurityInfo", ERROR_ACCESS_DENIED);
    // No rights, no level and no protection leave nothing to do, so the call succeeds without
    // reading the descriptor, and the null trustee does no harm. The grant after it does need the
    // descriptor and fails.
    EXPECT_TRUE(control.ChangeAccessRightsAndIntegrityLevel(0, GRANT_ACCESS, 0, nullptr, false));
    EXPECT_FALSE(control.GrantAccessRights(1, u"Users"));
}

TEST_F(ResourceAccessControlTest, BuildsAnAbsoluteDescriptorForAKernelObject) {
    // Holds the descriptor and its separate parts, which in absolute format are reached through
    // pointers and do not lie in one block.
    XAbsoluteSecurityDescriptorWrapper wrapper;
    ResourceAccessControl control(SE_KERNEL_OBJECT, object_);
    ASSERT_TRUE(control.InitSecurityDescriptorInAbsoluteFormatWithEmptyDacl(
        wrapper.m_pSecurityDescriptor, &wrapper.m_pDacl, &wrapper.m_pSacl, &wrapper.m_pOwner,
        &wrapper.m_pGroup));
    ASSERT_NE(wrapper.m_pDacl, nullptr);
    EXPECT_EQ(wrapper.m_pDacl->AceCount, 0);
    for (const char16_t* trustee : {u"LOCAL SERVICE", u"Administrators"}) {
        // The ACL pointers are passed by address, so read them from the wrapper again after each
        // call instead of keeping a copy from before it.
        ASSERT_TRUE(control.ChangeAccessRightsAndIntegrityLevelInSecurityDescriptor(
            GENERIC_ALL, GRANT_ACCESS, 0x2000, trustee, wrapper.m_pSecurityDescriptor,
            &wrapper.m_pDacl, &wrapper.m_pSacl, false));
    }
    // The empty list gained one entry for each trustee, so the second call kept what the first had
    // added.
    EXPECT_EQ(wrapper.m_pDacl->AceCount, 2);
    // Both calls asked for 0x2000, and that level needs no label entry, so no system list was
    // made.
    EXPECT_EQ(wrapper.m_pSacl, nullptr);
    EXPECT_TRUE(IsValidSecurityDescriptor(wrapper.m_pSecurityDescriptor));
    // A missing descriptor is answered with false, even though places for the lists are given.
    EXPECT_FALSE(control.ReadSecurityDescriptorInAbsoluteFormat(
        nullptr, &wrapper.m_pDacl, &wrapper.m_pSacl, nullptr, nullptr));
}

TEST_F(ResourceAccessControlTest, ConvertsBetweenNamesSidsAndTexts) {
    CXString name;
    CXString domain;
    ASSERT_TRUE(ResourceAccessControl::GetTrusteeNameFromStringSid(u"S-1-5-19", name, domain));
    EXPECT_EQ(narrow(name), "LOCAL SERVICE");
    EXPECT_EQ(narrow(domain), "NT AUTHORITY");
    // The SID text lacks its last number. Besides returning false, the call clears the name left
    // by the successful lookup above, so an old result cannot be mistaken for a new one.
    EXPECT_FALSE(ResourceAccessControl::GetTrusteeNameFromStringSid(u"S-1-5-", name, domain));
    EXPECT_TRUE(name.IsEmpty());
    // The lookup ignores case and returns the account's own spelling together with the domain that
    // was not given.
    ASSERT_TRUE(ResourceAccessControl::GetAccountNameAndDomainFromUserName(u"administrators", name,
                                                                           domain));
    EXPECT_EQ(narrow(name), "Administrators");
    EXPECT_EQ(narrow(domain), "BUILTIN");
    EXPECT_TRUE(ResourceAccessControl::GetStringSidFromSid(nullptr).IsEmpty());
    CXString sidText;
    // object_ is a duplicate of the process token, so both must name the same user.
    EXPECT_TRUE(ResourceAccessControl::GetUserStringSidFromToken(object_, sidText));
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(sidText)),
              ThreadIdentity::processToken()->user().text());
}

// The per-owner key name of threads running as each kind of account.
class RegKeyNameTest : public corvane::testing::FreshMachineTest {
protected:
    // The control gets no object at all, since the name comes from the token of the calling
    // thread. A fresh control per call keeps one identity's answer from reaching the next.
    std::string nameNow() {
        ResourceAccessControl control(SE_KERNEL_OBJECT, nullptr);
        return narrow(control.CreateRegKeyNameBasedOnThreadOwner());
    }
};

TEST_F(RegKeyNameTest, ServiceAccountsShareOneName) {
    {
        // The three accounts tested here have different SIDs, S-1-5-18, 19 and 20, but must get
        // the same name, so data stored under it is found by each of them.
        const auto system = machine::ScopedThreadIdentity::asSystem();
        EXPECT_EQ(nameNow(), "S-1-5-XX");
    }
    {
        const auto service = machine::ScopedThreadIdentity::asLocalService();
        EXPECT_EQ(nameNow(), "S-1-5-XX");
    }
    {
        const auto service = machine::ScopedThreadIdentity::asNetworkService();
        EXPECT_EQ(nameNow(), "S-1-5-XX");
    }
    // Shows the limit of the shared name: S-1-5-123 has the same prefix as the accounts above but
    // keeps its own text.
    TokenData::Identity identity = TokenData::forServiceAccount(Sid(5, {123}));
    // This token is set by hand, with no scope object to undo it, so RevertToSelf must run before
    // the test ends. The check in between is an EXPECT, which does not leave the function when it
    // fails.
    ThreadIdentity::setImpersonationToken(
        std::make_shared<TokenData>(identity, TokenImpersonation, SecurityImpersonation));
    EXPECT_EQ(nameNow(), "S-1-5-123");
    RevertToSelf();
}

TEST_F(RegKeyNameTest, UsersGetTheirSidTextAndUnreadableTokensAMarker) {
    // Without impersonation the name comes from the process token.
    EXPECT_EQ(nameNow(), ThreadIdentity::processToken()->user().narrowText());
    {
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        EXPECT_EQ(nameNow(), ThreadIdentity::effectiveToken()->user().narrowText());
        // The last part of the SID is the user id plus 1000: 4242 gives 5242.
        EXPECT_NE(nameNow().find("-5242"), std::string::npos);
    }
    {
        const auto anonymous = machine::ScopedThreadIdentity::asAnonymous();
        EXPECT_EQ(nameNow(), "S-ANONYMOUS");
    }
    {
        // A thread whose token and process token both refuse it.
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        // A list that is present but empty grants nobody access, whereas a missing list would let
        // everyone in.
        DescriptorModel closed = *SddlDecoder::parse(u"D:");
        // Must come after the identity is set, because the token being closed is the one the
        // thread impersonates with.
        ThreadIdentity::effectiveToken()->setDescriptor(closed);
        // With no token to read there is no SID to use, so a fixed name is returned instead of an
        // empty one or an error.
        EXPECT_EQ(nameNow(), "S-LOW");
    }
}

} // namespace
