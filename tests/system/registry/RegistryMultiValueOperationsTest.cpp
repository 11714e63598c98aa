/*
 * Checks a batch that fills caller-owned variables from several values of one registry key with a
 * single LoadValues call. Each test writes values through key, pairs each value name with the
 * address of a variable, loads, and then looks at the variables. What a variable holds before the
 * load acts as its default, so the starting values below are chosen to differ from the stored
 * ones. The addresses are used at load time, so the variables must still be alive then.
 */
#include "system/registry/RegistryMultiValueOperations.h"

#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "system/registry/RegistryKey.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RegistryBatchTest : public corvane::testing::FreshMachineTest {
protected:
    RegistryBatchTest()
        : root(win::HKEY_CURRENT_USER, false),
          key(RegistryKey::CreateRegistryKey(root, CXString(u"Software\\Kelvo\\Batch"),
                                             win::KEY_ALL_ACCESS, false)) {}
    // Stores exactly units.size() * 2 bytes under the given type and adds no terminator, so a test
    // can store data that does not fit its type, such as a REG_DWORD of 2 bytes.
    void putRaw(const char16_t* name, win::DWORD type, std::u16string units) {
        key.SetBytesValue(CXString(name), ByteBuffer()); // makes sure the key is writable
        win::HKEY raw = nullptr;
        ASSERT_EQ(win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Software\\Kelvo\\Batch", 0,
                                     win::KEY_SET_VALUE, &raw),
                  0);
        ASSERT_EQ(win::RegSetValueExW(raw, name, 0, type,
                                      reinterpret_cast<const win::BYTE*>(units.data()),
                                      static_cast<win::DWORD>(units.size() * 2)),
                  0);
        win::RegCloseKey(raw);
    }

    // Must stay declared before key: members are constructed in declaration order, and key is
    // created from root.
    RegistryKey root;
    RegistryKey key;
};

TEST_F(RegistryBatchTest, LoadsEveryKindAndSeesChangesOnTheNextLoad) {
    key.SetBooleanValue(CXString(u"Flag"), true);
    key.SetLongValue(CXString(u"Level"), 3);
    key.SetLong64Value(CXString(u"Big"), -5);
    key.SetStringValue(CXString(u"Name"), CXString(u"abc"));
    bool flag = false;
    win::LONG level = 0;
    std::int64_t big = 0;
    CXString name(u"default");
    RegistryMultiValueOperations batch;
    batch.AddBoolValue(CXString(u"Flag"), &flag);
    batch.AddLongValue(CXString(u"Level"), &level);
    batch.AddLong64Value(CXString(u"Big"), &big);
    batch.AddStringValue(CXString(u"Name"), &name);
    // A null destination is accepted but not registered, which is why four entries are counted
    // after five Add calls.
    batch.AddLongValue(CXString(u"Ignored"), nullptr);
    EXPECT_EQ(batch.GetEntries().size(), 4u);
    ASSERT_TRUE(batch.LoadValues(key, true));
    EXPECT_TRUE(flag);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(big, -5);
    EXPECT_EQ(std::u16string(name), u"abc");
    // The registrations survive a load, and the second load reads the registry again instead of
    // repeating the 3 it found before.
    key.SetLongValue(CXString(u"Level"), 4);
    ASSERT_TRUE(batch.LoadValues(key, true));
    EXPECT_EQ(level, 4);
}

TEST_F(RegistryBatchTest, AMissingValueFailsTheLoadUntilTheDefaultsAreWritten) {
    key.SetLongValue(CXString(u"Level"), 3);
    win::LONG level = 0;
    bool flag = true;
    RegistryMultiValueOperations batch;
    batch.AddLongValue(CXString(u"Level"), &level);
    batch.AddBoolValue(CXString(u"Missing"), &flag);
    // One missing name fails the whole load, and Level is not delivered either although it exists:
    // level keeps 0, not 3.
    EXPECT_FALSE(batch.LoadValues(key, false));
    EXPECT_EQ(level, 0);
    // Writes the variable's current content, true, under the missing name only. Level is present,
    // so its stored 3 is not overwritten by the 0 in level.
    batch.WriteMissingDefaults(key);
    // The fallback here is false, so true can only come from the value just written.
    EXPECT_TRUE(key.GetBooleanValue(CXString(u"Missing"), false));
    EXPECT_EQ(key.GetLongValue(CXString(u"Level"), 0), 3);
    ASSERT_TRUE(batch.LoadValues(key, true));
    EXPECT_EQ(level, 3);
}

TEST_F(RegistryBatchTest, AWrongTypeKeepsTheDefaultAndAStringEndsAtItsFirstNul) {
    // Flag is stored as a long and asked for as a bool. The mismatch does not fail the load; flag
    // keeps false although the stored number is 1.
    key.SetLongValue(CXString(u"Flag"), 1);
    // The explicit length 5 keeps the embedded NUL and the two letters after it; without it the
    // literal would end at "ab" and the test would prove nothing.
    putRaw(u"Text", win::REG_SZ, std::u16string(u"ab\0cd", 5));
    bool flag = false;
    CXString text;
    RegistryMultiValueOperations batch;
    batch.AddBoolValue(CXString(u"Flag"), &flag);
    batch.AddStringValue(CXString(u"Text"), &text);
    ASSERT_TRUE(batch.LoadValues(key, true));
    EXPECT_FALSE(flag);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(text), text.GetLength()), u"ab");
}

TEST_F(RegistryBatchTest, AHundredValuesLoadInOneRequestAndNoMoreFit) {
    win::LONG values[RegistryMultiValueOperations::kMaxValues] = {};
    RegistryMultiValueOperations batch;
    for (std::size_t i = 0; i < RegistryMultiValueOperations::kMaxValues; ++i) {
        const CXString name = CXString(("V" + std::to_string(i)).c_str());
        // Storing i * 3 gives each value its own number, for example 30 for V10, so a result
        // delivered to the wrong slot shows up.
        key.SetLongValue(name, static_cast<win::LONG>(i * 3));
        batch.AddLongValue(name, &values[i]);
    }
    win::LONG extra = 0;
    // The refused entry leaves the batch usable: the load below still succeeds with the entries
    // added before it.
    EXPECT_THROW(batch.AddLongValue(CXString(u"One too many"), &extra), CPExceptionOutOfRange);
    {
        // No single-value query may be needed: every one would fail now.
        const win::machine::ScopedFailure noSingleReads("RegQueryValueExW",
                                                        win::ERROR_ACCESS_DENIED, 1000);
        ASSERT_TRUE(batch.LoadValues(key, true));
    }
    for (std::size_t i = 0; i < RegistryMultiValueOperations::kMaxValues; ++i) {
        EXPECT_EQ(values[i], static_cast<win::LONG>(i * 3)) << i;
    }
}

TEST_F(RegistryBatchTest, AShortIntegerThrowsAfterTheMapsBeforeItLoaded) {
    key.SetLongValue(CXString(u"First"), 1);
    // One char16_t is 2 bytes, while a REG_DWORD needs 4.
    putRaw(u"Short", win::REG_DWORD, std::u16string(1, u'\x0102'));
    win::LONG first = 0;
    win::LONG shortValue = 9;
    RegistryMultiValueOperations batch;
    batch.AddLongValue(CXString(u"First"), &first);
    batch.AddLongValue(CXString(u"Short"), &shortValue);
    EXPECT_THROW(batch.LoadValues(key, true), CPExceptionNotEnoughBytesForDesiredDataType);
    // Variables are filled in the order they were added, so First has arrived when Short throws,
    // and shortValue keeps its 9. A caller that catches this exception must expect a partly
    // updated set.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(shortValue, 9);
}

} // namespace
