/*
 * Drives RegistryKey and checks its results partly with the plain registry functions, so that the
 * stored type and bytes are proved and not just the round trip. The fixture opens one key under
 * HKEY_CURRENT_USER, which the tests fill; putRaw plants values in forms that the setters would
 * not write, and stored reads back what is there. Forced failures, a key without read access and a
 * second thread that deletes values show which calls throw and which answer false or the caller's
 * default. The rest covers enumeration, renaming, the static one-shot calls, transfer of ownership
 * and work on whole trees.
 */
#include "system/registry/RegistryKey.h"

#include "errors/ExceptionClasses.h"
#include "errors/MockExceptionFacilityHost.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"

#include "support/CaptureException.h"
#include "support/FreshMachine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;

class RegistryKeyTest : public corvane::testing::FreshMachineTest {
protected:
    RegistryKeyTest()
        : root(win::HKEY_CURRENT_USER, false),
          key(RegistryKey::CreateRegistryKey(root, CXString(u"Software\\Kelvo\\Test"),
                                             win::KEY_ALL_ACCESS, false)) {}

    // The stored type and bytes of a value, read with the registry functions.
    std::pair<win::DWORD, std::vector<unsigned char>> stored(const char16_t* name) {
        // Uses a handle of its own, so the result does not depend on the class under test.
        win::HKEY raw = nullptr;
        EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Software\\Kelvo\\Test", 0,
                                     win::KEY_READ, &raw),
                  0);
        win::DWORD type = 0;
        // Goes in as the capacity and comes back as the bytes used. A value longer than 64 bytes
        // makes the query fail, so tests must stay within that.
        win::DWORD size = 64;
        std::vector<unsigned char> bytes(64);
        EXPECT_EQ(win::RegQueryValueExW(raw, name, nullptr, &type, bytes.data(), &size), 0);
        bytes.resize(size);
        win::RegCloseKey(raw);
        return {type, bytes};
    }
    // Stores the bytes exactly as given, with no terminator added and odd lengths allowed. A
    // failing ASSERT in here leaves this helper, not the test that called it.
    void putRaw(const char16_t* name, win::DWORD type, std::vector<unsigned char> bytes) {
        key.SetBytesValue(CXString(name), ByteBuffer(bytes.begin(), bytes.end()));
        // Re-type it as the case needs.
        win::HKEY raw = nullptr;
        ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Software\\Kelvo\\Test", 0,
                                     win::KEY_SET_VALUE, &raw),
                  0);
        ASSERT_EQ(win::RegSetValueExW(raw, name, 0, type, bytes.empty() ? nullptr : bytes.data(),
                                      static_cast<win::DWORD>(bytes.size())),
                  0);
        win::RegCloseKey(raw);
    }

    // Must be declared before key: members are built in this order, and key is created beneath
    // root.
    RegistryKey root;
    RegistryKey key;
};

TEST_F(RegistryKeyTest, EachKindIsStoredInItsFixedForm) {
    key.SetStringValue(CXString(u"Text"), CXString(u"abc"));
    key.SetBooleanValue(CXString(u"Flag"), true);
    key.SetLongValue(CXString(u"Long"), -2);
    key.SetLong64Value(CXString(u"Wide"), 0x0102030405060708);
    key.SetBytesValue(CXString(u"Empty"), ByteBuffer());
    using Bytes = std::vector<unsigned char>;
    // Text is stored as UTF-16 with its terminator: three letters and a NUL make 4 units, so 8
    // bytes.
    EXPECT_EQ(stored(u"Text"), std::make_pair(win::REG_SZ, Bytes{0x61, 0, 0x62, 0, 0x63, 0, 0, 0}));
    EXPECT_EQ(stored(u"Flag"), std::make_pair(win::REG_BINARY, Bytes{1}));
    // -2 is 0xFFFFFFFE, stored lowest byte first.
    EXPECT_EQ(stored(u"Long"), std::make_pair(win::REG_DWORD, Bytes{0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(stored(u"Wide"), std::make_pair(win::REG_QWORD, Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
    // An empty buffer still makes a value: it exists, with a size of 0.
    EXPECT_EQ(stored(u"Empty"), std::make_pair(win::REG_BINARY, Bytes{}));
    EXPECT_EQ(key.GetLong64Value(CXString(u"Wide"), 0), 0x0102030405060708);
    EXPECT_EQ(key.GetLongValue(CXString(u"Long"), 0), -2);
}

// One stored byte pattern and the text that must be read from it; the label appears in the message
// when a case fails.
struct StringCase {
    const char* label;
    std::vector<unsigned char> bytes;
    std::u16string expected;
};

TEST_F(RegistryKeyTest, StringsFollowTheStringRule) {
    // Whole units of two bytes count, and one closing NUL is dropped. Seven bytes give 3 units, a,
    // b and c, and the odd 0x64 is ignored. One byte gives no unit, so the text is empty. In the
    // last case 4 units lose their final NUL and keep the inner one, which leaves length 3.
    const StringCase cases[] = {
        {"seven bytes keep a last unit that is not NUL", {0x61, 0, 0x62, 0, 0x63, 0, 0x64}, u"abc"},
        {"one byte", {0x61}, u""},
        {"empty", {}, u""},
        {"embedded NUL kept", {0x61, 0, 0, 0, 0x62, 0, 0, 0}, std::u16string(u"a\0b", 3)},
    };
    for (const StringCase& c : cases) {
        putRaw(u"S", win::REG_SZ, c.bytes);
        const CXString text = key.GetStringValue(CXString(u"S"), CXString(u"default"));
        // Built with the length, since a conversion that stops at the first NUL would turn the
        // embedded case into "a".
        EXPECT_EQ(std::u16string(static_cast<const char16_t*>(text), text.GetLength()), c.expected)
            << c.label;
    }
    // The default is for a missing value; the stored but empty value above read as empty text, not
    // as the default.
    EXPECT_EQ(std::u16string(key.GetStringValue(CXString(u"Missing"), CXString(u"default"))),
              u"default");
}

TEST_F(RegistryKeyTest, TypedGettersReadTheBytesWhateverTheType) {
    putRaw(u"Dword", win::REG_DWORD, {0, 0, 0, 1});
    // The first byte alone decides: it is 0, so the answer is false although the four bytes as a
    // number are not zero. The default is true, so false must come from the stored value.
    EXPECT_FALSE(key.GetBooleanValue(CXString(u"Dword"), true));
    // Two bytes cannot fill a long. A value that is present but too short throws, while the
    // missing one below quietly gives the default.
    putRaw(u"Short", win::REG_DWORD, {1, 2});
    EXPECT_TRUE(corvane::testing::captureException<CPExceptionNotEnoughBytesForDesiredDataType>(
        [&] { key.GetLongValue(CXString(u"Short"), 0); }));
    EXPECT_EQ(key.GetLongValue(CXString(u"Missing"), 42), 42);
}

TEST_F(RegistryKeyTest, AKeyWithoutReadAccessReadsAsAbsent) {
    // Starts empty and is filled by OpenRegistryKey below.
    RegistryKey writeOnly(nullptr, false);
    // Written through the full-access key, so the value does exist and the failed read comes from
    // the missing right.
    key.SetLongValue(CXString(u"V"), 5);
    ASSERT_TRUE(RegistryKey::OpenRegistryKey(writeOnly, root, CXString(u"Software\\Kelvo\\Test"),
                                             win::KEY_SET_VALUE));
    // Filled beforehand to show that a failed read empties the buffer and leaves no old bytes for
    // the caller.
    ByteBuffer data{1, 2};
    EXPECT_FALSE(writeOnly.GetValue(CXString(u"V"), data, nullptr));
    EXPECT_TRUE(data.empty());
}

TEST_F(RegistryKeyTest, AValueThatVanishesBetweenTheQueriesReadsAsAbsent) {
    // Another thread deletes the value again and again while this one writes
    // and reads it, so some reads find it at the size query and miss it at the
    // data query: each read must give the bytes or nothing, never a
    // zero-filled buffer as success.
    key.SetLongValue(CXString(u"V"), 0x01020304);
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        // The thread opens a key object of its own, so the two threads meet in the registry and do
        // not share a RegistryKey.
        RegistryKey writer(nullptr, false);
        ASSERT_TRUE(RegistryKey::OpenRegistryKey(writer, root, CXString(u"Software\\Kelvo\\Test"),
                                                 win::KEY_ALL_ACCESS));
        while (!stop.load()) {
            // The result is ignored, because the value is often gone already.
            writer.DeleteValue(CXString(u"V"));
            std::this_thread::yield();
        }
    });
    int absent = 0;
    for (int i = 0; i < 2000; ++i) {
        // Written anew on every pass, so each read has a chance to find the value, whatever the
        // other thread deleted before.
        key.SetLongValue(CXString(u"V"), 0x01020304);
        ByteBuffer data;
        if (key.GetValue(CXString(u"V"), data, nullptr)) {
            // 0x01020304 is stored lowest byte first. A buffer sized by the first query but never
            // filled would show up here as four zeros.
            ASSERT_EQ(data, (ByteBuffer{4, 3, 2, 1})) << "read " << i;
        } else {
            ASSERT_TRUE(data.empty()) << "read " << i;
            ++absent;
        }
    }
    // Must be set before the join, or the loop in the thread would never end.
    stop = true;
    churn.join();
    // Recorded and not checked, as the number of misses depends on how the threads happen to be
    // scheduled.
    RecordProperty("absentReads", absent);
}

TEST_F(RegistryKeyTest, MultipleValuesComeInOneRequestOrNotAtAll) {
    key.SetLongValue(CXString(u"A"), 1);
    key.SetStringValue(CXString(u"B"), CXString(u"xy"));
    // The entries hold pointers into these strings, so the list must neither change nor go away
    // while the entries are in use.
    std::vector<CXString> names{CXString(u"A"), CXString(u"B")};
    std::vector<win::value_entW> entries;
    for (CXString& name : names) {
        entries.push_back({const_cast<win::WCHAR*>(static_cast<const win::WCHAR*>(name)), 0, 0, 0});
    }
    ByteBuffer buffer;
    ASSERT_TRUE(key.QueryMultipleValues(entries, buffer, true));
    // 4 bytes for the number and 6 for "xy" with its terminator.
    EXPECT_EQ(buffer.size(), 10u);
    EXPECT_EQ(entries[1].ve_type, win::REG_SZ);
    CXString missing(u"Missing");
    entries.push_back({const_cast<win::WCHAR*>(static_cast<const win::WCHAR*>(missing)), 0, 0, 0});
    // One missing name fails the whole request, even though the other two exist. The last argument
    // chooses how: false answers false, true throws.
    EXPECT_FALSE(key.QueryMultipleValues(entries, buffer, false));
    const auto thrown = corvane::testing::captureException<CPExceptionRegistryRequest>(
        [&] { key.QueryMultipleValues(entries, buffer, true); });
    ASSERT_TRUE(thrown);
    EXPECT_THAT(thrown->getExceptionMessage(),
                HasSubstr("Call to RegQueryMultipleValues() failed! Buffer size for the 3 entries "
                          "was 10 bytes."));
}

TEST_F(RegistryKeyTest, EnumerationsAnswerAsThePartSays) {
    // The stale entry shows that the list is emptied even when there is nothing to report.
    std::vector<CXString> names{CXString(u"stale")};
    // The two enumerations differ on an empty key: no subkeys answers false, while no values
    // answers true with an empty list.
    EXPECT_FALSE(key.EnumKeyNames(names));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(key.EnumValueNames(names));
    EXPECT_TRUE(names.empty());
    EXPECT_FALSE(key.AnySubKeysExist());
    // The returned object is dropped at once, which closes the handle; the subkey itself remains.
    RegistryKey::CreateRegistryKey(key, CXString(u"Sub"), win::KEY_ALL_ACCESS, false);
    key.SetStringValue(CXString(u"One"), CXString(u"1"));
    key.SetLongValue(CXString(u"Two"), 2);
    ASSERT_TRUE(key.EnumKeyNames(names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::u16string(names[0]), u"Sub");
    EXPECT_EQ(key.GetCountOfValues(), 2);
    EXPECT_EQ(key.GetCountOfSubKeys(), 1);
    std::vector<CXString> texts;
    // Collects the data of string values, not their names: "One" contributes its text "1", and the
    // number in "Two" is left out, though GetCountOfValues counts both.
    key.EnumStringValues(texts);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(std::u16string(texts[0]), u"1");
}

TEST_F(RegistryKeyTest, RenamingMovesTheValueAndACaseOnlyRenameLosesNothingWhenTheWriteFails) {
    key.SetLongValue(CXString(u"Level"), 3);
    // Value names ignore case, so old and new name are the same value here. Writing the new name
    // and then deleting the old one would destroy it.
    ASSERT_TRUE(key.RenameValue(CXString(u"Level"), CXString(u"LEVEL")));
    std::vector<CXString> names;
    ASSERT_TRUE(key.EnumValueNames(names));
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::u16string(names[0]), u"LEVEL");
    EXPECT_FALSE(key.RenameValue(CXString(u"Missing"), CXString(u"Other")));
    {
        // Refuses the write in the middle of a case-only rename: the call must report false and
        // the value must still be there.
        win::machine::ScopedFailure refused("RegSetValueExW", win::ERROR_ACCESS_DENIED, 1);
        EXPECT_FALSE(key.RenameValue(CXString(u"LEVEL"), CXString(u"Level")));
    }
    // Read with a third spelling, so the check holds whichever spelling the failed rename left
    // behind.
    EXPECT_EQ(key.GetLongValue(CXString(u"level"), 0), 3);
    ASSERT_TRUE(key.RenameValue(CXString(u"LEVEL"), CXString(u"Depth")));
    EXPECT_FALSE(key.DoesValueExist(CXString(u"LEVEL")));
    EXPECT_EQ(key.GetLongValue(CXString(u"Depth"), 0), 3);
}

TEST_F(RegistryKeyTest, OneShotStaticsReadWriteAndDelete) {
    const CXString path(u"Software\\Kelvo\\OneShot");
    // The fixture did not make this key, so the one-shot write has to create it on the way.
    EXPECT_TRUE(
        RegistryKey::WriteOneRegistryDword(win::HKEY_CURRENT_USER, path, CXString(u"D"), 7));
    EXPECT_EQ(RegistryKey::ReadOneRegistryDword(win::HKEY_CURRENT_USER, path, CXString(u"D"), 0),
              7u);
    // A missing key gives the default, just as a missing value does.
    EXPECT_EQ(RegistryKey::ReadOneRegistryDword(win::HKEY_CURRENT_USER, CXString(u"Nowhere"),
                                                CXString(u"D"), 9),
              9u);
    // Deleting a value that was never there counts as success as long as the key exists; a missing
    // key, below, is a failure.
    EXPECT_TRUE(
        RegistryKey::DeleteOneRegistryValue(win::HKEY_CURRENT_USER, path, CXString(u"Never")));
    EXPECT_FALSE(RegistryKey::DeleteOneRegistryValue(win::HKEY_CURRENT_USER, CXString(u"Nowhere"),
                                                     CXString(u"D")));
    // Neither the read nor the delete may create the key that it was asked about.
    win::HKEY nowhere = nullptr;
    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Nowhere", 0, win::KEY_READ, &nowhere),
              static_cast<win::LONG>(win::ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryKeyTest, ARefusedOneShotWriteIsReportedAndAnswersFalse) {
    ::testing::StrictMock<corvane::testing::MockExceptionFacilityHost> host;
    corvane::testing::ScopedGlobalExceptionFacilityHost facility(host);
    // With a strict mock, a second report or one with another text fails the test. The S in the
    // message is the name of the value.
    EXPECT_CALL(host,
                allowForExceptionDebugOnThrow(::testing::StrEq("CPExceptionRegistryRequest"),
                                              HasSubstr("RegSetValueEx(S) failed unexpectedly!")))
        .WillOnce(::testing::Return(false));
    const win::machine::ScopedFailure refused("RegSetValueExW", win::ERROR_ACCESS_DENIED);
    // The error is reported to the host as an exception, yet the caller gets a plain false and
    // nothing is thrown out of the call.
    EXPECT_FALSE(RegistryKey::WriteOneRegistryString(win::HKEY_CURRENT_USER, CXString(u"Software"),
                                                     CXString(u"S"), CXString(u"x")));
}

TEST_F(RegistryKeyTest, ACreationThatFailsThrowsWithTheApplicationAndTheReason) {
    // Takes effect after the fixture has already created its own key, so the refusal meets just
    // the creation below.
    const win::machine::ScopedFailure refused("RegCreateKeyExW", win::ERROR_ACCESS_DENIED);
    const auto thrown = corvane::testing::captureException<CPExceptionRegistryRequest>(
        [&] { RegistryKey::CreateRegistryKey(root, CXString(u"X"), win::KEY_WRITE, false); });
    ASSERT_TRUE(thrown);
    EXPECT_THAT(thrown->getExceptionMessage(), HasSubstr("Application="));
    // The X is the name of the subkey, so the message tells which creation failed.
    EXPECT_THAT(thrown->getExceptionMessage(), HasSubstr(". RegCreateKeyEx(X) failed! "));
}

TEST_F(RegistryKeyTest, TransferMovesOwnershipAndTheSourceKeepsItsHandleForReading) {
    key.SetLongValue(CXString(u"V"), 1);
    // Copying moves the duty to close the handle to the new object. The source keeps the same
    // handle and can go on reading, but no longer than the new owner keeps it open.
    RegistryKey taken(key);
    EXPECT_TRUE(key.IsKeyValid());
    EXPECT_EQ(key.GetLongValue(CXString(u"V"), 0), 1);
    RegistryKey assigned(nullptr, false);
    // Assignment hands ownership on in the same way, from taken to assigned.
    assigned = taken;
    EXPECT_EQ(assigned.GetLongValue(CXString(u"V"), 0), 1);
    EXPECT_TRUE(RegistryKey::DoesThreadHavePermissiontoWriteToHkcu());
}

TEST_F(RegistryKeyTest, CopyAndDeleteWorkOnWholeTrees) {
    // Creates the missing Source on the way to Inner; the object returned stands for Inner, so V
    // is stored there.
    RegistryKey source =
        RegistryKey::CreateRegistryKey(key, CXString(u"Source\\Inner"), win::KEY_ALL_ACCESS, false);
    source.SetLongValue(CXString(u"V"), 8);
    RegistryKey target =
        RegistryKey::CreateRegistryKey(key, CXString(u"Target"), win::KEY_ALL_ACCESS, false);
    RegistryKey base(nullptr, false);
    ASSERT_TRUE(RegistryKey::OpenRegistryKey(base, root, CXString(u"Software\\Kelvo\\Test"),
                                             win::KEY_ALL_ACCESS));
    // Copies what is inside Source, not Source itself, so V arrives in Target\Inner. Success is
    // the code 0, not true.
    EXPECT_EQ(target.CopyKeyAndSubkeysFrom(win::HKEY_CURRENT_USER,
                                           CXString(u"Software\\Kelvo\\Test\\Source")),
              0);
    EXPECT_EQ(RegistryKey::ReadOneRegistryDword(win::HKEY_CURRENT_USER,
                                                CXString(u"Software\\Kelvo\\Test\\Target\\Inner"),
                                                CXString(u"V"), 0),
              8u);
    // DeleteKey refuses a key that has subkeys, and Inner is still there; DeleteKeyAndSubkeys
    // removes both.
    EXPECT_EQ(key.DeleteKey(CXString(u"Source")), static_cast<win::LONG>(win::ERROR_ACCESS_DENIED));
    EXPECT_EQ(key.DeleteKeyAndSubkeys(CXString(u"Source")), 0);
}

} // namespace
