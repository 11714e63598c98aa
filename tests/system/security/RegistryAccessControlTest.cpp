/*
 * Checks access lists and integrity labels on registry keys, and how they decide what threads of
 * other identities may do. The tests edit a key through RegistryAccessControl, switch the thread's
 * identity for the length of a scope, and try to open or create keys. Some of them also cover
 * RegistryKey itself, whose HKEY_CURRENT_USER follows the user the thread impersonates. Edits are
 * made before the identity changes, because the restricted identities could not make them.
 */
#include "system/security/RegistryAccessControl.h"
#include "platform/kernel/Heap.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/security/AclFunctions.h"
#include "platform/security/MachineAccounts.h"
#include "platform/security/ObjectSecurity.h"
#include "platform/security/ThreadIdentity.h"
#include "support/FreshMachine.h"
#include "system/registry/RegistryKey.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace win;

class RegistryAccessControlTest : public corvane::testing::FreshMachineTest {
protected:
    // Only the result code matters to the tests, so a key that opens is closed at once and no
    // handle stays behind.
    static LONG openKey(HKEY root, const char16_t* path, DWORD access) {
        HKEY key = nullptr;
        const LONG result = RegOpenKeyExW(root, path, 0, access, &key);
        if (result == 0) {
            RegCloseKey(key);
        }
        return result;
    }
    // RegCreateKeyExW opens the key if it already exists, so on an existing key this tests the
    // requested access and not the creation.
    static LONG createKey(HKEY root, const char16_t* path, DWORD access) {
        HKEY key = nullptr;
        const LONG result =
            RegCreateKeyExW(root, path, 0, nullptr, 0, access, nullptr, &key, nullptr);
        if (result == 0) {
            RegCloseKey(key);
        }
        return result;
    }
    // READ_CONTROL is the right needed to read the access list. The count is taken before
    // LocalFree because the list lies inside the descriptor. A key without a list counts as 0.
    static DWORD aceCount(HKEY root, const char16_t* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(root, path, 0, READ_CONTROL, &key), 0);
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_EQ(GetSecurityInfo(reinterpret_cast<HANDLE>(key), SE_REGISTRY_KEY,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &descriptor),
                  ERROR_SUCCESS);
        const DWORD count = dacl != nullptr ? dacl->AceCount : 0;
        LocalFree(static_cast<HLOCAL>(descriptor));
        RegCloseKey(key);
        return count;
    }
};

TEST_F(RegistryAccessControlTest, CreatesAMissingSubKeyOnTheFirstEdit) {
    // Makes sure the key is absent, so that its later presence is the work of the edit.
    ASSERT_EQ(openKey(HKEY_CURRENT_USER, u"Software\\Kelvo\\Acl", KEY_READ), ERROR_FILE_NOT_FOUND);
    RegistryAccessControl control(HKEY_CURRENT_USER, u"Software\\Kelvo\\Acl", true);
    ASSERT_TRUE(control.GrantAccessRights(KEY_READ, u"Authenticated Users"));
    EXPECT_EQ(openKey(HKEY_CURRENT_USER, u"Software\\Kelvo\\Acl", KEY_READ), 0);
    ASSERT_TRUE(control.SetIntegrityLevel(0x1000));
    unsigned long error = 1;
    EXPECT_EQ(control.GetIntegrityLevel(error), 0x1000u);
    EXPECT_EQ(error, 0u);
}

TEST_F(RegistryAccessControlTest, AKeyDenyingUsersRefusesThemAndOpensForSystem) {
    {
        RegistryAccessControl control(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Closed", true);
        // Nothing has created this key before, so the denial also brings it and its parent into
        // being; the checks below rely on both.
        ASSERT_TRUE(control.DenyAccessRights(KEY_ALL_ACCESS, u"BUILTIN\\Users"));
    }
    {
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Closed", KEY_READ),
                  ERROR_ACCESS_DENIED);
        // The deny entry is inherited by keys below.
        EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo", KEY_READ), 0);
        // Being allowed to read the parent does not let this user add keys to it.
        EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Mine", KEY_WRITE),
                  ERROR_ACCESS_DENIED);
    }
    {
        const auto system = machine::ScopedThreadIdentity::asSystem();
        EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Closed", KEY_ALL_ACCESS), 0);
        // Created by the system identity after the denial was set, so the new key picks the deny
        // entry up from its parent.
        EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Closed\\Below", KEY_READ), 0);
    }
    const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
    // Below was never edited itself, so this refusal can only come from the inherited entry.
    EXPECT_EQ(openKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Closed\\Below", KEY_READ),
              ERROR_ACCESS_DENIED);
}

TEST_F(RegistryAccessControlTest, AParentsChangeReachesTheKeysBelow) {
    // The leaf must exist before the grant, because the test is about a change reaching keys that
    // are already there, not about what new keys inherit.
    ASSERT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Tree\\Leaf", KEY_READ), 0);
    const DWORD inherited = aceCount(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Tree\\Leaf");
    RegistryAccessControl control(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Tree", true);
    ASSERT_TRUE(control.GrantAccessRights(KEY_ALL_ACCESS, u"Authenticated Users"));
    // Exactly one more entry: the grant was passed down once and the entries the leaf already had
    // were kept.
    EXPECT_EQ(aceCount(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Tree\\Leaf"), inherited + 1);
    const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
    // Works only through the inherited grant. The same user is refused beside Tree in the next
    // check, so the grant stays within that branch.
    EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Tree\\Leaf\\New", KEY_WRITE), 0);
    EXPECT_EQ(createKey(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo\\Other", KEY_WRITE),
              ERROR_ACCESS_DENIED);
}

TEST_F(RegistryAccessControlTest, AnImpersonatingThreadWritesItsUsersHive) {
    // A user's hive appears under HKEY_USERS by the text of the user's SID, which gives a way to
    // reach it without being that user.
    const std::u16string other = MachineAccounts::userSidTextOfUid(4242);
    {
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(4242);
        // HKEY_CURRENT_USER is resolved while the thread impersonates, so the value lands in the
        // hive of user 4242.
        EXPECT_TRUE(RegistryKey::WriteOneRegistryDword(HKEY_CURRENT_USER, u"Software\\Kelvo",
                                                       u"Marker", 42));
    }
    const std::u16string inOtherHive = other + u"\\Software\\Kelvo";
    // The last argument is the fallback. Getting 42 instead of 7 proves that the value is in the
    // other hive; getting 7 in the next check proves that it did not reach the test's own.
    EXPECT_EQ(RegistryKey::ReadOneRegistryDword(HKEY_USERS, inOtherHive.c_str(), u"Marker", 7),
              42u);
    EXPECT_EQ(
        RegistryKey::ReadOneRegistryDword(HKEY_CURRENT_USER, u"Software\\Kelvo", u"Marker", 7), 7u);
    // Another user may not read that hive.
    const auto stranger = machine::ScopedThreadIdentity::asLinuxUser(4343);
    EXPECT_EQ(openKey(HKEY_USERS, inOtherHive.c_str(), KEY_READ), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryAccessControlTest, OnlyALowIntegrityThreadMayNotWriteItsHive) {
    EXPECT_TRUE(RegistryKey::DoesThreadHavePermissiontoWriteToHkcu());
    {
        // Level 0x1000 is low. The integrity check blocks writing to objects of a higher level but
        // not reading them, so the same key refuses KEY_WRITE and grants KEY_READ below.
        const auto low = machine::ScopedThreadIdentity::atIntegrity(0x1000);
        EXPECT_FALSE(RegistryKey::DoesThreadHavePermissiontoWriteToHkcu());
        EXPECT_EQ(createKey(HKEY_CURRENT_USER, u"Software", KEY_WRITE), ERROR_ACCESS_DENIED);
        EXPECT_EQ(openKey(HKEY_CURRENT_USER, u"Software", KEY_READ), 0);
    }
    const auto anonymous = machine::ScopedThreadIdentity::asAnonymous();
    // An anonymous thread still gets true, so a true answer does not show that the thread runs as
    // an ordinary user.
    EXPECT_TRUE(RegistryKey::DoesThreadHavePermissiontoWriteToHkcu());
}

} // namespace
