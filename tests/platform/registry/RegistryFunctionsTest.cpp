/*
 * Exercises the registry calls on keys the tests build themselves, then the system facts that
 * follow registry values: version, computer name, code page and locale. A test creates keys under
 * a predefined root, writes data through the fixture's helpers, and reads it back by query,
 * enumeration or a second handle. Handles collect in one list that is closed when the test ends.
 * Sizes are in-out parameters, so a test sets them again where an earlier answer would spoil the
 * next call. Data sizes count bytes, while name lengths count UTF-16 units without the terminator.
 */
#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/text/CodePage.h"
#include "platform/text/LocaleInformation.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// Handles recorded in opened_ are closed by TearDown, which GoogleTest also runs after a failed
// ASSERT has left the test body early. A test that opens a key by another route pushes the handle
// itself, or closes it itself.
class RegistryFunctions : public corvane::testing::FreshMachineTest {
protected:
    // Missing keys along the path are created too, so "Inner\\Deep" needs one call. The check is
    // an EXPECT because ASSERT returns without a value and so fits only void functions; after a
    // failure the test goes on with the handle as it stands.
    HKEY create(HKEY parent, const char16_t* path, DWORD options = REG_OPTION_NON_VOLATILE) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  0);
        opened_.push_back(key);
        return key;
    }
    void TearDown() override {
        // The results go unchecked, since some tests end with handles whose key has been deleted
        // or has vanished at a restart.
        for (HKEY key : opened_) {
            RegCloseKey(key);
        }
    }
    static void setText(HKEY key, const char16_t* name, std::u16string text) {
        // The terminator is part of the stored data and of its size: "abc" becomes 4 units,
        // written as 8 bytes. The text is taken by value so that it can be extended here.
        text.push_back(u'\0');
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                 static_cast<DWORD>(text.size() * 2)),
                  0);
    }
    static void setDword(HKEY key, const char16_t* name, DWORD value) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
                  0);
    }

    std::vector<HKEY> opened_;
};

TEST_F(RegistryFunctions, NamesIgnoreCaseAndKeepTheirCaseWhileValuesKeepTypeAndBytes) {
    HKEY key = create(HKEY_CURRENT_USER, u"Software\\Kelvo\\Test");
    // The leading zero byte would end the data at once if it were handled as text.
    const BYTE bytes[] = {0x00, 0xFF, 0x10};
    // The type is an arbitrary number, not one of the REG_ constants used elsewhere here, and has
    // to come back unchanged.
    ASSERT_EQ(RegSetValueExW(key, u"Mixed", 0, 0x1234, bytes, 3), 0);
    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\kelvo\\TEST", 0, KEY_READ, &again), 0);
    opened_.push_back(again);
    DWORD type = 0;
    DWORD size = 0;
    // With no data buffer the call still succeeds and reports type and size. The 3 it leaves in
    // size then serves as the buffer size of the next query.
    ASSERT_EQ(RegQueryValueExW(again, u"mIXED", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, 0x1234u);
    EXPECT_EQ(size, 3u);
    BYTE out[3] = {};
    ASSERT_EQ(RegQueryValueExW(again, u"MIXED", nullptr, &type, out, &size), 0);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), std::vector<BYTE>(bytes, bytes + 3));
    // Writing under another case keeps the first case.
    ASSERT_EQ(RegSetValueExW(key, u"MIXED", 0, REG_BINARY, bytes, 1), 0);
    // A query by name would succeed in either case and so prove nothing about the stored spelling;
    // enumeration returns the name as kept. The length goes in as 32 and comes back as 5.
    char16_t name[32];
    DWORD length = 32;
    ASSERT_EQ(RegEnumValueW(key, 0, name, &length, nullptr, &type, nullptr, nullptr), 0);
    EXPECT_EQ(std::u16string(name, length), u"Mixed");
    EXPECT_EQ(type, REG_BINARY);
}

TEST_F(RegistryFunctions, QueryFollowsTheBufferProtocolAndTheErrorsOfWindows) {
    HKEY key = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo");
    setDword(key, u"Level", 7);
    // Two bytes cannot hold the four of a DWORD, so the query fails, but size is still updated to
    // the 4 that are needed.
    DWORD size = 2;
    DWORD type = 0;
    BYTE small[2];
    EXPECT_EQ(RegQueryValueExW(key, u"Level", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, nullptr, &size),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // Access is fixed when a handle is opened. The same value is readable through key, but this
    // handle asked only for KEY_SET_VALUE and may not query.
    HKEY writeOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Kelvo", 0, KEY_SET_VALUE, &writeOnly),
              0);
    EXPECT_EQ(RegQueryValueExW(writeOnly, u"Level", nullptr, &type, nullptr, &size),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    // Closed here and never put into opened_, because the test needs a stale handle: both a query
    // and a second close must reject it.
    RegCloseKey(writeOnly);
    EXPECT_EQ(RegQueryValueExW(writeOnly, u"Level", nullptr, &type, nullptr, &size),
              static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCloseKey(writeOnly), static_cast<LONG>(ERROR_INVALID_HANDLE));
    // The predefined roots are not handles a caller opened, yet closing one reports success.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), 0);
}

TEST_F(RegistryFunctions, KeysAreCreatedWithTheirPathAndDeletedOnlyWithoutSubKeys) {
    HKEY deep = nullptr;
    DWORD disposition = 0;
    // Neither A nor A\B exists yet; both are made on the way to C. The disposition speaks of the
    // last key in the path.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"A\\B\\C", 0, nullptr, 0, KEY_READ, nullptr,
                              &deep, &disposition),
              0);
    opened_.push_back(deep);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    HKEY same = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"a\\b\\c", 0, nullptr, 0, KEY_READ, nullptr,
                              &same, &disposition),
              0);
    opened_.push_back(same);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    // A\B still holds C, so it is refused. C has no sub-keys and can go, even though deep and same
    // are still open on it.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"A\\B"), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"A\\B\\C"), 0);
    DWORD size = 0;
    // The handle itself is still open, so the error names the deleted key rather than an invalid
    // handle.
    EXPECT_EQ(RegQueryValueExW(deep, nullptr, nullptr, nullptr, nullptr, &size),
              static_cast<LONG>(ERROR_KEY_DELETED));
    // A still contains B, which RegDeleteKeyW would refuse; this call removes the whole tree.
    EXPECT_EQ(SHDeleteKeyW(HKEY_CURRENT_USER, u"A"), 0);
    HKEY gone = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A", 0, KEY_READ, &gone),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    // The empty part between the two backslashes makes the path malformed. That is reported
    // although A no longer exists, so the form of the path counts before the search for it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"A\\\\B", 0, KEY_READ, &gone),
              static_cast<LONG>(ERROR_BAD_PATHNAME));
}

TEST_F(RegistryFunctions, VolatileKeysVanishAtARestartAndTakeNoLastingChildren) {
    HKEY session = create(HKEY_CURRENT_USER, u"Session", REG_OPTION_VOLATILE);
    // A lasting key under a volatile one would lose its parent at the next restart, so it is
    // refused. The volatile child below is accepted under the same parent.
    HKEY lasting = nullptr;
    EXPECT_EQ(RegCreateKeyExW(session, u"Lasting", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                              nullptr, &lasting, nullptr),
              static_cast<LONG>(ERROR_CHILD_MUST_BE_VOLATILE));
    create(session, u"Child", REG_OPTION_VOLATILE);
    create(HKEY_CURRENT_USER, u"Kept");
    // Keys are opened afresh by path after this, as the question is what the store kept and not
    // what the earlier handles answer.
    ASSERT_EQ(machine::restart(), 0u);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Session", 0, KEY_READ, &key),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Kept", 0, KEY_READ, &key), 0);
    RegCloseKey(key);
}

TEST_F(RegistryFunctions, EnumerationsStepByIndexAndSeeChanges) {
    HKEY key = create(HKEY_CURRENT_USER, u"Enum");
    create(key, u"beta");
    create(key, u"Alpha");
    char16_t name[8];
    DWORD length = 8;
    // beta was created first, yet index 0 is Alpha: the order follows names, not creation.
    ASSERT_EQ(RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::u16string(name, length), u"Alpha");
    // "beta" has 4 units and needs a fifth for the terminator, so a length of 4 is one too small.
    length = 4;
    EXPECT_EQ(RegEnumKeyExW(key, 1, name, &length, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_MORE_DATA));
    length = 8;
    EXPECT_EQ(RegEnumKeyExW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr),
              static_cast<LONG>(ERROR_NO_MORE_ITEMS));
    create(key, u"Gamma");
    length = 8;
    // Index 2 was past the end a moment ago and now yields Gamma. Comparing plain code units would
    // put G (0x47) before b (0x62) and leave beta here, so the order also ignores case.
    ASSERT_EQ(RegEnumKeyExW(key, 2, name, &length, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(std::u16string(name, length), u"Gamma");
    setText(key, u"Longest", u"abc");
    // The longest key name is 5 units (Alpha or Gamma) and the longest value name 7 ("Longest"),
    // both without terminator. The longest data is 8 bytes: "abc" and its terminator at 2 bytes
    // each.
    DWORD subKeys = 0, longestKey = 0, values = 0, longestValueName = 0, longestData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &longestKey, nullptr,
                               &values, &longestValueName, &longestData, nullptr, nullptr),
              0);
    EXPECT_EQ(subKeys, 3u);
    EXPECT_EQ(longestKey, 5u);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(longestValueName, 7u);
    EXPECT_EQ(longestData, 8u);
}

TEST_F(RegistryFunctions, MultipleValuesAreAllOrNothingAndAskForTheirTotal) {
    HKEY key = create(HKEY_CURRENT_USER, u"Multi");
    setDword(key, u"One", 1);
    setText(key, u"Two", u"xy");
    char16_t one[] = u"One";
    char16_t two[] = u"Two";
    char16_t missing[] = u"Missing";
    value_entW entries[2] = {{one, 0, 0, 0}, {two, 0, 0, 0}};
    // A null buffer asks for the size, however large the total passed in. The answer is 4 bytes
    // for the DWORD plus 6 for "xy" with its terminator, 10 in all.
    DWORD total = 1000;
    EXPECT_EQ(RegQueryMultipleValuesW(key, entries, 2, nullptr, &total),
              static_cast<LONG>(ERROR_MORE_DATA));
    EXPECT_EQ(total, 10u);
    // Five units are exactly the 10 bytes required. The first attempt claims 9 and must fail,
    // which pins the limit to the byte.
    std::vector<char16_t> buffer(5);
    total = 9;
    EXPECT_EQ(RegQueryMultipleValuesW(key, entries, 2, buffer.data(), &total),
              static_cast<LONG>(ERROR_MORE_DATA));
    total = 10;
    ASSERT_EQ(RegQueryMultipleValuesW(key, entries, 2, buffer.data(), &total), 0);
    EXPECT_EQ(entries[0].ve_valuelen, 4u);
    EXPECT_EQ(entries[0].ve_type, REG_DWORD);
    // The call stores addresses in ve_valueptr that point to the copied data, so buffer must stay
    // alive and unchanged while the entries are read.
    EXPECT_EQ(*reinterpret_cast<const DWORD*>(entries[0].ve_valueptr), 1u);
    EXPECT_EQ(entries[1].ve_type, REG_SZ);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(entries[1].ve_valueptr)), u"xy");
    // The value that exists comes first, so a call that filled entries as it went would have set
    // its length before finding the second one missing.
    value_entW withMissing[2] = {{one, 0, 0, 0}, {missing, 0, 0, 0}};
    total = 100;
    EXPECT_EQ(RegQueryMultipleValuesW(key, withMissing, 2, buffer.data(), &total),
              static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(withMissing[0].ve_valuelen, 0u);
}

TEST_F(RegistryFunctions, ATreeIsCopiedWithItsValuesAlsoIntoItsOwnSubTree) {
    HKEY source = create(HKEY_CURRENT_USER, u"Source");
    setDword(create(source, u"Inner\\Deep"), u"D", 4);
    setDword(source, u"Top", 1);
    // The target lies inside the source. A copy that read the tree while writing would meet its
    // own output under Inner and could go on without end; here the call has to finish, with
    // Inner\Deep below the copy.
    HKEY target = create(source, u"Inner\\Copy");
    ASSERT_EQ(SHCopyKeyW(HKEY_CURRENT_USER, u"Source", target, 0), 0);
    DWORD value = 0;
    DWORD size = 4;
    HKEY deep = nullptr;
    ASSERT_EQ(RegOpenKeyExW(target, u"Inner\\Deep", 0, KEY_READ, &deep), 0);
    opened_.push_back(deep);
    EXPECT_EQ(
        RegQueryValueExW(deep, u"D", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
    EXPECT_EQ(value, 4u);
    // Asks only whether the value exists, as no data pointer is given.
    EXPECT_EQ(RegQueryValueExW(target, u"Top", nullptr, nullptr, nullptr, &size), 0);
}

TEST_F(RegistryFunctions, EveryFunctionConsultsTheFaultHook) {
    HKEY key = create(HKEY_CURRENT_USER, u"Faults");
    // The failure is used up by one call: the second, identical write succeeds while this object
    // is still in scope.
    const machine::ScopedFailure failure("RegSetValueExW", ERROR_ACCESS_DENIED);
    const DWORD value = 1;
    EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(RegSetValueExW(key, u"V", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), 0);
}

TEST_F(RegistryFunctions, TheCurrentUserIsTheHiveOfTheThreadsUser) {
    HKEY key = create(HKEY_CURRENT_USER, u"Mine");
    setDword(key, u"V", 3);
    HKEY hive = nullptr;
    ASSERT_EQ(RegOpenCurrentUser(KEY_READ, &hive), 0);
    opened_.push_back(hive);
    DWORD size = 0;
    HKEY mine = nullptr;
    // The key was made through HKEY_CURRENT_USER and is looked up through the other handle, so
    // finding it shows that both lead to the same hive.
    ASSERT_EQ(RegOpenKeyExW(hive, u"Mine", 0, KEY_READ, &mine), 0);
    opened_.push_back(mine);
    EXPECT_EQ(RegQueryValueExW(mine, u"V", nullptr, nullptr, nullptr, &size), 0);
    std::u16string usersPath = u"S-1-5-21";
    HKEY users = nullptr;
    // A null path opens the root itself and yields an ordinary handle, which has to be closed like
    // others.
    ASSERT_EQ(RegOpenKeyExW(HKEY_USERS, nullptr, 0, KEY_READ, &users), 0);
    opened_.push_back(users);
    char16_t sid[128];
    DWORD length = 128;
    ASSERT_EQ(RegEnumKeyExW(users, 0, sid, &length, nullptr, nullptr, nullptr, nullptr), 0);
    // Searching backwards from position 0 can match only at the front, so this tests for a prefix.
    EXPECT_EQ(std::u16string(sid, length).rfind(usersPath, 0), 0u);
}

TEST_F(RegistryFunctions, TheMachinesFactsAreReadFromItsRegistry) {
    OSVERSIONINFOW version{};
    // The structure's size must be filled in before the call, which uses it to tell which form of
    // the structure it was given.
    version.dwOSVersionInfoSize = sizeof(version);
    ASSERT_EQ(GetVersionExW(&version), TRUE);
    EXPECT_EQ(version.dwBuildNumber, 19045u);
    HKEY current = create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion");
    setDword(current, u"CurrentMinorVersionNumber", 1);
    setText(current, u"CurrentBuildNumber", u"22621");
    // The same process has already asked for the version once, so this also shows that the earlier
    // answer was not kept.
    ASSERT_EQ(RtlGetVersion(&version), STATUS_SUCCESS);
    EXPECT_EQ(version.dwMinorVersion, 1u);
    EXPECT_EQ(version.dwBuildNumber, 22621u);
    // The process declares 10.0, so that is the newest it is told.
    ASSERT_EQ(GetVersionExW(&version), TRUE);
    // The minor version 1 from the registry is held down to 0, while the build number passes
    // through unchanged.
    EXPECT_EQ(version.dwMinorVersion, 0u);
    EXPECT_EQ(version.dwBuildNumber, 22621u);

    setText(create(HKEY_LOCAL_MACHINE,
                   u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName"),
            u"ComputerName", u"PRINTHOST");
    char16_t name[32];
    DWORD size = 32;
    ASSERT_EQ(GetComputerNameW(name, &size), TRUE);
    EXPECT_EQ(std::u16string(name, size), u"PRINTHOST");

    // Byte 0x80 is the euro sign in Windows-1252 but no valid character on its own in UTF-8, so
    // this result depends on the code page the fresh machine starts with.
    const char euro[] = "\x80";
    char16_t wide[4] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, euro, 1, wide, 4), 1);
    EXPECT_EQ(wide[0], u'\u20AC');
    setText(create(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage"),
            u"ACP", u"65001");
    // With ACP set to 65001, which is UTF-8, the same CP_ACP argument must now read these three
    // bytes as one character. The length 3 leaves out the terminator, so the answer is 1 unit.
    const char utf8Euro[] = "\xE2\x82\xAC";
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, utf8Euro, 3, wide, 4), 1);
    EXPECT_EQ(wide[0], u'\u20AC');

    setText(create(HKEY_CURRENT_USER, u"Control Panel\\International"), u"LocaleName", u"de-DE");
    char16_t locale[16];
    ASSERT_GT(GetUserDefaultLocaleName(locale, 16), 0);
    EXPECT_EQ(std::u16string(locale), u"de-DE");
}

} // namespace
