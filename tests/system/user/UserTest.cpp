/*
 * Exercises the functions of User against a Windows platform layer whose state the tests can set:
 * the registry, the interface language, the shell folders, the account names and the desktop
 * sessions. Registry tests write through User and check through its readers, and partly through
 * raw registry calls, which would expose a path mistake shared by writer and reader. Scoped
 * objects make a named system call fail, change the thread's identity or replace the session
 * table, so the order of blocks matters: what must see normal behaviour runs outside them.
 * Defaults and output arguments start with values unlike the expected result, so a fallback or a
 * forgotten write shows up.
 */
#include "system/user/User.h"

#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/kernel/SystemDirectories.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SessionControl.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/machine/UiLanguageControl.h"
#include "platform/registry/Registry.h"
#include "platform/security/AccountDirectory.h"
#include "platform/security/SecurityTypes.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/ShellTypes.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Copies by length and not up to a terminator, so a zero unit inside the text would make a
// comparison fail instead of being cut off unseen.
std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const win::WCHAR*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

const CXString kSubKey(u"BuildType");
const CXString kName(u"Value");

class UserTest : public corvane::testing::FreshMachineTest {
protected:
    // Opening, unlike RegCreateKeyExW, never creates the key, so this check can be used by tests
    // that prove nothing was created. Every error counts as absent, not just a missing key.
    static bool keyExists(const char16_t* path, win::HKEY root = win::HKEY_CURRENT_USER) {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExW(root, path, 0, win::KEY_READ, &key) != 0) {
            return false;
        }
        win::RegCloseKey(key);
        return true;
    }
    // Writes a value past User's own store functions, with a type and a byte count those need not
    // produce, and creates the key if it is missing. The ASSERT macros need a void function and
    // leave just this helper, so the calling test goes on after a failure here.
    static void putRaw(const char16_t* path, const char16_t* name, win::DWORD type,
                       std::vector<unsigned char> bytes) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, path, 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        ASSERT_EQ(win::RegSetValueExW(key, name, 0, type, bytes.data(),
                                      static_cast<win::DWORD>(bytes.size())),
                  0);
        win::RegCloseKey(key);
    }
};

// The flag decides whether the version part is in the path: true gives the base with V6.0, false
// the one without. Both bases end in a backslash, so a sub-key is appended as it is. The last
// function differs in two ways: its result has neither the leading Software part nor a closing
// backslash.
TEST_F(UserTest, BasePathsAndRelativePath) {
    EXPECT_EQ(textOf(User::GetUserBasePathFromRegistry(false)),
              u"Software\\Kelvo\\PrinterDriver\\");
    EXPECT_EQ(textOf(User::GetCurrentUserBasePath(true)),
              u"Software\\Kelvo\\PrinterDriver\\V6.0\\");
    EXPECT_EQ(textOf(User::BuildRegistryPath(kSubKey, true)),
              u"Software\\Kelvo\\PrinterDriver\\V6.0\\BuildType");
    EXPECT_EQ(textOf(User::GetPrintDriverBaseRegPath(kSubKey, false)),
              u"Software\\Kelvo\\PrinterDriver\\BuildType");
    EXPECT_EQ(textOf(User::GetCorvanePrinterDriverVersionedBasePath()),
              u"Kelvo\\PrinterDriver\\V6.0");
}

// Each default differs from what was stored, so a reader that fell back would be noticed: the long
// holds -5 while its default is 7. An empty string and an empty byte buffer are stored values in
// their own right and must not come back as u"d" or {9}.
TEST_F(UserTest, EachKindRoundTrips) {
    const win::HKEY root = win::HKEY_CURRENT_USER;
    User::StoreUserDataStringInRegistry(kSubKey, u"Text", false, CXString(u"Grüße"), true, root);
    User::StoreUserDataStringInRegistry(kSubKey, u"Empty", false, CXString(), true, root);
    User::StoreUserDataLongInRegistry(kSubKey, u"Long", false, -5, true, root);
    User::StoreUserDataBooleanInRegistry(kSubKey, u"Bool", false, true, true, root);
    // The zero in the middle would cut the data short if it were handled as text, and 255 would
    // change if it were taken as a signed byte and widened.
    const ByteBuffer bytes{1, 0, 255};
    User::StoreUserDataBytesInRegistry(kSubKey, u"Bytes", false, bytes, true, root);
    User::StoreUserDataBytesInRegistry(kSubKey, u"NoBytes", false, ByteBuffer(), true, root);

    EXPECT_EQ(textOf(User::GetUserDataStringFromRegistry(kSubKey, u"Text", u"d", true, root)),
              u"Grüße");
    EXPECT_EQ(textOf(User::GetUserDataStringFromRegistry(kSubKey, u"Empty", u"d", true, root)),
              u"");
    EXPECT_EQ(User::GetUserDataLongFromRegistry(kSubKey, u"Long", 7, true, root), -5);
    EXPECT_TRUE(User::GetUserDataBooleanFromRegistry(kSubKey, u"Bool", false, true, root));
    EXPECT_EQ(User::GetUserDataBytesFromRegistry(kSubKey, u"Bytes", ByteBuffer{9}, true, root),
              bytes);
    EXPECT_TRUE(
        User::GetUserDataBytesFromRegistry(kSubKey, u"NoBytes", ByteBuffer{9}, true, root).empty());
    EXPECT_TRUE(User::DoesUserDataExistInRegistry(kSubKey, u"Long", true, root));
    // The key exists by now, so this shows that the question is about the single value and not
    // about its key.
    EXPECT_FALSE(User::DoesUserDataExistInRegistry(kSubKey, u"Missing", true, root));
}

// The same sub-key and name lead to two places, depending on the flag. The 42 goes below V6.0, so
// the read without the version finds nothing and returns its default 7.
TEST_F(UserTest, VersionedAndPlainPathsAreDifferentKeys) {
    User::StoreUserDataLongInRegistry(kSubKey, kName, false, 42, true, win::HKEY_CURRENT_USER);
    EXPECT_EQ(User::GetUserDataLongFromRegistry(kSubKey, kName, 7, false, win::HKEY_CURRENT_USER),
              7);
    EXPECT_FALSE(User::DoesUserDataExistInRegistry(kSubKey, kName, false, win::HKEY_CURRENT_USER));
    EXPECT_TRUE(keyExists(u"Software\\Kelvo\\PrinterDriver\\V6.0\\BuildType"));
    // The plain key was read and queried above, and neither call may have created it.
    EXPECT_FALSE(keyExists(u"Software\\Kelvo\\PrinterDriver\\BuildType"));
}

// With an empty sub-key the path is the base itself, which ends in a backslash. The value must
// land in V6.0 and not in some key below it, so the test opens that key by its name without the
// backslash and reads the value directly.
TEST_F(UserTest, EmptySubKeyAddressesTheVersionedBaseItself) {
    User::StoreUserDataLongInRegistry(CXString(), u"Automation", false, 1, true,
                                      win::HKEY_CURRENT_USER);
    win::HKEY key = nullptr;
    ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Software\\Kelvo\\PrinterDriver\\V6.0", 0,
                                 win::KEY_READ, &key),
              0);
    win::DWORD value = 0;
    // RegQueryValueExW takes the size as the room in the buffer and then overwrites it with the
    // size of the data, so it has to be set before the call.
    win::DWORD size = sizeof value;
    win::DWORD type = 0;
    EXPECT_EQ(win::RegQueryValueExW(key, u"Automation", nullptr, &type,
                                    reinterpret_cast<unsigned char*>(&value), &size),
              0);
    EXPECT_EQ(type, win::REG_DWORD);
    EXPECT_EQ(value, 1u);
    win::RegCloseKey(key);
}

// The readers go by the stored bytes and ignore the registry type. This matters when a value is
// stored as one kind and read as another: the result may be an exception, a value or an empty
// text, but not the default.
TEST_F(UserTest, ReadersDecodeTheBytesWhateverTheStoredType) {
    const win::HKEY root = win::HKEY_CURRENT_USER;
    User::StoreUserDataBooleanInRegistry(kSubKey, u"Bool", false, true, true, root);
    // A stored boolean has fewer bytes than a long needs. The reader raises here and does not
    // return the default 0, so callers cannot count on the default for every bad value.
    EXPECT_THROW(User::GetUserDataLongFromRegistry(kSubKey, u"Bool", 0, true, root),
                 CPExceptionNotEnoughBytesForDesiredDataType);
    // As a little-endian DWORD, 256 is stored as 00 01 00 00. Its first byte is zero and the
    // boolean reads as false, although the number is not zero; the default true rules out a
    // fallback.
    User::StoreUserDataLongInRegistry(kSubKey, u"Long", false, 256, true, root);
    EXPECT_FALSE(User::GetUserDataBooleanFromRegistry(kSubKey, u"Long", true, true, root));
    // 65 is stored as 41 00 00 00, which read as UTF-16 is the unit 0041 followed by a zero unit,
    // hence the text A.
    User::StoreUserDataLongInRegistry(kSubKey, u"Letter", false, 65, true, root);
    EXPECT_EQ(textOf(User::GetUserDataStringFromRegistry(kSubKey, u"Letter", u"d", true, root)),
              u"A");
    // A single byte is only half a UTF-16 unit. No whole character can be formed, and the result
    // is the empty text, not the default.
    putRaw(u"Software\\Kelvo\\PrinterDriver\\V6.0\\BuildType", u"Odd", win::REG_BINARY, {0x41});
    EXPECT_EQ(textOf(User::GetUserDataStringFromRegistry(kSubKey, u"Odd", u"d", true, root)), u"");
}

// Reading is free of side effects: each reader returns its default when the key is missing, and
// the existence query answers false.
TEST_F(UserTest, MissingKeyGivesTheDefaultAndCreatesNothing) {
    const win::HKEY root = win::HKEY_CURRENT_USER;
    EXPECT_EQ(textOf(User::GetUserDataStringFromRegistry(kSubKey, kName, u"dflt", true, root)),
              u"dflt");
    EXPECT_EQ(User::GetUserDataLongFromRegistry(kSubKey, kName, 9, true, root), 9);
    EXPECT_TRUE(User::GetUserDataBooleanFromRegistry(kSubKey, kName, true, true, root));
    EXPECT_EQ(User::GetUserDataBytesFromRegistry(kSubKey, kName, ByteBuffer{3}, true, root),
              ByteBuffer{3});
    EXPECT_FALSE(User::DoesUserDataExistInRegistry(kSubKey, kName, true, root));
    EXPECT_FALSE(keyExists(u"Software\\Kelvo\\PrinterDriver\\V6.0\\BuildType"));
    // Checked at the top of the path as well, since a reader that created just the outer keys
    // would pass the check above.
    EXPECT_FALSE(keyExists(u"Software\\Kelvo"));
}

// Deleting a value differs from reading one: it leaves the key behind even when there was none
// before. The second half shows the ordinary case, where an existing value is gone afterwards.
TEST_F(UserTest, DeletingDataOfAMissingKeyCreatesTheKeyEmpty) {
    User::DeleteUserDataInRegistry(kSubKey, kName, true, win::HKEY_CURRENT_USER);
    EXPECT_TRUE(keyExists(u"Software\\Kelvo\\PrinterDriver\\V6.0\\BuildType"));

    User::StoreUserDataLongInRegistry(kSubKey, kName, false, 1, true, win::HKEY_CURRENT_USER);
    User::DeleteUserDataInRegistry(kSubKey, kName, true, win::HKEY_CURRENT_USER);
    EXPECT_FALSE(User::DoesUserDataExistInRegistry(kSubKey, kName, true, win::HKEY_CURRENT_USER));
}

TEST_F(UserTest, DeletingAKeyRemovesOnlyAKeyWithoutSubKeys) {
    const win::HKEY root = win::HKEY_CURRENT_USER;
    // Storing to the inner key also creates Outer on the way, which gives Outer a sub-key but no
    // value of its own.
    User::StoreUserDataLongInRegistry(u"Outer\\Inner", kName, false, 1, true, root);
    User::DeleteUserKeyInRegistry(u"Outer", true, root); // has a sub-key: stays, quietly
    EXPECT_TRUE(keyExists(u"Software\\Kelvo\\PrinterDriver\\V6.0\\Outer"));
    User::DeleteUserKeyInRegistry(u"Outer\\Inner", true, root);
    EXPECT_FALSE(keyExists(u"Software\\Kelvo\\PrinterDriver\\V6.0\\Outer\\Inner"));
    // There is nothing to compare here; the test would fail if deleting a missing key let an
    // exception out.
    User::DeleteUserKeyInRegistry(u"Missing", true, root);
}

// The root is used as the caller gives it and is not closed by a call, so the same root serves one
// call after another. The last check proves that the value did not go to the current user as well.
TEST_F(UserTest, OtherRootsAreUsedAsGivenAndStayOpen) {
    User::StoreUserDataStringInRegistry(kSubKey, kName, false, u"machine", true,
                                        win::HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(
        keyExists(u"Software\\Kelvo\\PrinterDriver\\V6.0\\BuildType", win::HKEY_LOCAL_MACHINE));
    EXPECT_EQ(textOf(User::GetUserDataStringFromRegistry(kSubKey, kName, u"d", true,
                                                         win::HKEY_LOCAL_MACHINE)),
              u"machine");
    EXPECT_FALSE(User::DoesUserDataExistInRegistry(kSubKey, kName, true, win::HKEY_CURRENT_USER));
}

// A refused write is silent, so a caller learns of it only by reading back. Two places are tried:
// setting the value, where the old 1 must survive, and creating the key, where no key may appear.
TEST_F(UserTest, RefusedWritesHaveNoEffectAndDoNotThrow) {
    User::StoreUserDataLongInRegistry(kSubKey, kName, false, 1, true, win::HKEY_CURRENT_USER);
    {
        // The failure sits in a block of its own so that it has ended before the value is read
        // back below.
        win::machine::ScopedFailure failure("RegSetValueExW", win::ERROR_ACCESS_DENIED);
        EXPECT_NO_THROW(User::StoreUserDataLongInRegistry(kSubKey, kName, false, 2, true,
                                                          win::HKEY_CURRENT_USER));
    }
    EXPECT_EQ(User::GetUserDataLongFromRegistry(kSubKey, kName, 0, true, win::HKEY_CURRENT_USER),
              1);
    {
        win::machine::ScopedFailure failure("RegCreateKeyExW", win::ERROR_ACCESS_DENIED);
        EXPECT_NO_THROW(User::StoreUserDataLongInRegistry(u"Other", kName, false, 2, true,
                                                          win::HKEY_CURRENT_USER));
    }
    EXPECT_FALSE(keyExists(u"Software\\Kelvo\\PrinterDriver\\V6.0\\Other"));
}

// Key and value both exist, so the failing query is not a case of missing data. The answer is
// still the default 5 and not the stored 1, and nothing is raised, unlike for a value with too few
// bytes.
TEST_F(UserTest, UnexpectedReadFailuresGiveTheDefault) {
    User::StoreUserDataLongInRegistry(kSubKey, kName, false, 1, true, win::HKEY_CURRENT_USER);
    win::machine::ScopedFailure failure("RegQueryValueExW", win::ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(User::GetUserDataLongFromRegistry(kSubKey, kName, 5, true, win::HKEY_CURRENT_USER),
              5);
}

// The root for the current user follows the identity of the calling thread. As the system account
// the value 3 can be written and read back; once the identity ends, the same root constant leads
// to the process user's hive, where the value does not exist.
TEST_F(UserTest, AnImpersonatingThreadWorksInItsUsersHive) {
    {
        const auto system = win::machine::ScopedThreadIdentity::asSystem();
        User::StoreUserDataLongInRegistry(kSubKey, kName, false, 3, true, win::HKEY_CURRENT_USER);
        EXPECT_EQ(
            User::GetUserDataLongFromRegistry(kSubKey, kName, 0, true, win::HKEY_CURRENT_USER), 3);
    }
    EXPECT_FALSE(User::DoesUserDataExistInRegistry(kSubKey, kName, true, win::HKEY_CURRENT_USER));
}

// A Windows language identifier keeps the primary language in its low ten bits and the regional
// variant in the bits above, so 0x0416 and 0x0816 are two variants of the language 0x16.
struct LanguageCase {
    unsigned short languageId;
    const char16_t* code;
};

// A fixture of its own because TEST_P needs the parameter interface, which UserTest does not have.
class UserLanguageTest : public corvane::testing::FreshMachineTest,
                         public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(UserLanguageTest, LanguageCodeOfTheUserInterfaceLanguage) {
    // Fatal on purpose: if the language could not be set, the comparison below would judge
    // whatever language was set before.
    ASSERT_TRUE(win::machine::setUserDefaultUILanguage(GetParam().languageId));
    EXPECT_EQ(textOf(User::GetCurrentUserUILanguage()), GetParam().code)
        << std::hex << GetParam().languageId;
}

// Variants mostly share one code: 0x0416 and 0x0816 both give pt-br. For the primary language 0x04
// the variant decides: 0x0804 and 0x1004 give zh-chs, 0x0404 and 0x1404 give zh-cht. Languages
// without a code of their own, such as 0x040F and 0x0423, give en-us.
INSTANTIATE_TEST_SUITE_P(
    Table, UserLanguageTest,
    ::testing::Values(LanguageCase{0x0409, u"en-us"}, LanguageCase{0x0416, u"pt-br"},
                      LanguageCase{0x0816, u"pt-br"}, LanguageCase{0x0C0A, u"es"},
                      LanguageCase{0x040A, u"es"}, LanguageCase{0x0804, u"zh-chs"},
                      LanguageCase{0x1004, u"zh-chs"}, LanguageCase{0x1404, u"zh-cht"},
                      LanguageCase{0x0404, u"zh-cht"}, LanguageCase{0x040F, u"en-us"},
                      LanguageCase{0x0422, u"uk"}, LanguageCase{0x0407, u"de"},
                      LanguageCase{0x0402, u"bg"}, LanguageCase{0x0403, u"ca-es"},
                      LanguageCase{0x041F, u"tr"}, LanguageCase{0x041D, u"sv"},
                      LanguageCase{0x0809, u"en-us"}, LanguageCase{0x0423, u"en-us"},
                      LanguageCase{0x0411, u"ja"}, LanguageCase{0x041A, u"hr"}));

// Nothing here creates the folder, so the name has to be put together without asking whether it
// exists. The result has no closing backslash, unlike the registry base paths and the temp folder.
TEST_F(UserTest, SharedDriverFolderIsUnderProgramDataWhetherOrNotItExists) {
    // SHGetFolderPathW has no length argument and expects room for MAX_PATH characters, which is
    // 260.
    win::WCHAR programData[260] = {};
    ASSERT_EQ(win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_APPDATA, nullptr,
                                    win::SHGFP_TYPE_CURRENT, programData),
              win::S_OK);
    EXPECT_EQ(textOf(User::GetSharedCorvaneDriverRootFolderName()),
              std::u16string(programData) + u"\\Kelvo\\PrinterDriver\\V6.0");
}

// An identifier that yields no folder gives the Windows folder and not an empty text. For the
// personal folder the test is the reverse: being equal to the Windows folder would mean that the
// lookup had fallen back.
TEST_F(UserTest, FoldersFallBackToTheWindowsFolder) {
    win::WCHAR windows[260] = {};
    win::GetWindowsDirectoryW(windows, 260);
    EXPECT_EQ(textOf(User::GetShellFolderPath(0x7FF)), std::u16string(windows));
    const User user;
    EXPECT_FALSE(user.GetUserApplicationDirectory().IsEmpty());
    EXPECT_NE(textOf(user.GetPersonalFolder()), std::u16string(windows));
    const std::u16string temp = textOf(User::GetTempFolderPath());
    // Has to be fatal, because back() on an empty string is undefined. The closing backslash lets
    // callers append a file name directly.
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.back(), u'\\');
}

// Without impersonation the thread's user and the current user are the same, so both functions
// must agree.
TEST_F(UserTest, NamesOfALocalAccount) {
    CXString name;
    ASSERT_TRUE(User::GetCurrentUserName(name));
    EXPECT_FALSE(name.IsEmpty());
    EXPECT_EQ(textOf(User::GetThreadUserName()), textOf(name));

    // A local account has no principal name. The function reports false and leaves the caller's
    // text as it was.
    CXString upn(u"unchanged");
    EXPECT_FALSE(User::GetUserPrincipalName(upn));
    EXPECT_EQ(textOf(upn), u"unchanged");

    CXString domain(u"old");
    ASSERT_TRUE(User::GetCurrentUsersDomain(domain));
    EXPECT_EQ(textOf(domain), win::AccountDirectory::machineDomain());
    CXString logonDomain;
    ASSERT_TRUE(User::GetCurrentUsersDomainViaNetWkstaUserGetInfo(logonDomain));
    EXPECT_EQ(textOf(logonDomain), win::AccountDirectory::machineDomain());
}

// The failure contracts differ: the functions resting on GetUserNameW empty their output argument,
// while the one resting on NetWkstaUserGetInfo keeps what the caller had in it. Code that uses the
// text without looking at the result gets different leftovers from the two.
TEST_F(UserTest, NamesFailQuietlyWhenTheSystemRefuses) {
    win::machine::ScopedFailure names("GetUserNameW", win::ERROR_ACCESS_DENIED, 3);
    CXString name(u"x");
    EXPECT_FALSE(User::GetCurrentUserName(name));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_TRUE(User::GetThreadUserName().IsEmpty());
    CXString domain(u"x");
    EXPECT_FALSE(User::GetCurrentUsersDomain(domain));
    EXPECT_TRUE(domain.IsEmpty());

    win::machine::ScopedFailure workstation("NetWkstaUserGetInfo", win::ERROR_ACCESS_DENIED);
    CXString logonDomain(u"kept");
    EXPECT_FALSE(User::GetCurrentUsersDomainViaNetWkstaUserGetInfo(logonDomain));
    EXPECT_EQ(textOf(logonDomain), u"kept");
}

class UserSessionTest : public corvane::testing::FreshMachineTest {
protected:
    // The tests that take on the system identity call this beforehand, because GetUserNameW
    // answers for the calling thread and would then name the system account.
    static CXString processUser() {
        CXString name;
        User::GetCurrentUserName(name);
        return name;
    }
    static CXString machineDomain() {
        return CXString(win::AccountDirectory::machineDomain().c_str());
    }
};

// The second session belongs to the process's own user but is disconnected, so owning a session is
// not enough. S_FALSE is a success code, which means that a caller testing only for success must
// look at the flag too.
TEST_F(UserSessionTest, NoActiveSessionGivesFalseAndSFalse) {
    win::machine::ScopedSessionTable table({{0, win::WTSDisconnected, std::nullopt, u"Services"},
                                            {1, win::WTSDisconnected, ::geteuid(), u"Console"}});
    bool has = true;
    EXPECT_EQ(User::DoesUserHaveActiveDesktopSession(processUser(), machineDomain(), has),
              win::S_FALSE);
    EXPECT_FALSE(has);
}

// Without the system identity the outcome is an error and not a plain no: E_FAIL separates unknown
// from not logged on. The flag is cleared all the same.
TEST_F(UserSessionTest, OutsideALocalSystemServiceTheSessionsCannotBeResolved) {
    bool has = true;
    EXPECT_EQ(User::DoesUserHaveActiveDesktopSession(processUser(), machineDomain(), has),
              win::E_FAIL);
    EXPECT_FALSE(has);
}

// Name and domain are given in changed case and must still match. For an unknown user the result
// is S_OK with a false flag: S_OK says only that the sessions could be examined, and the flag
// carries the answer.
TEST_F(UserSessionTest, AsLocalSystemTheLoggedOnUserIsFoundWithoutRegardToCase) {
    const CXString user = processUser();
    CXString upper = user;
    upper.MakeUpper();
    CXString lowerDomain = machineDomain();
    lowerDomain.MakeLower();
    const auto system = win::machine::ScopedThreadIdentity::asSystem();
    bool has = false;
    EXPECT_EQ(User::DoesUserHaveActiveDesktopSession(upper, lowerDomain, has), win::S_OK);
    EXPECT_TRUE(has);
    EXPECT_EQ(User::DoesUserHaveActiveDesktopSession(u"nobody-here", lowerDomain, has), win::S_OK);
    EXPECT_FALSE(has);
}

// A failed enumeration must not look like an empty list of sessions, which would be S_FALSE.
TEST_F(UserSessionTest, AFailedEnumerationGivesEFail) {
    win::machine::ScopedFailure failure("WTSEnumerateSessionsW", win::ERROR_ACCESS_DENIED);
    bool has = true;
    EXPECT_EQ(User::DoesUserHaveActiveDesktopSession(processUser(), machineDomain(), has),
              win::E_FAIL);
    EXPECT_FALSE(has);
}

} // namespace
