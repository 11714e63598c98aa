/*
 * These tests drive a configuration object that mirrors registry values under one key. A typical
 * test constructs an object in its own block so that the default values get stored, changes them
 * with put, then constructs a second object and compares what its getters return with what get
 * finds in the registry. Because put and get go straight to the registry, a test can tell a change
 * in memory from a stored one. The later tests cover the provider host rule and the per-level
 * timing lists, which take updates from the owning thread and ignore those of another one.
 */
#include "diagnostics/DebugMessageConfiguration.h"
#include "platform/WinError.h"
#include "platform/machine/CommandLineControl.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Must name the same key that the configuration object derives from the name NextGenDebugConfig,
// or put and get would work on a key that the object does not use.
constexpr const char16_t* kKey = u"SOFTWARE\\Kelvo\\NextGenDebugConfig";

class DebugMessageConfigurationTest : public corvane::testing::FreshMachineTest {
protected:
    // Creates the key when it is missing and opens it otherwise, so put and get also work before a
    // configuration object exists. The caller owns the handle and has to close it. A test that
    // needs to prove the key is absent cannot go through here.
    static win::HKEY openKey() {
        win::HKEY key = nullptr;
        EXPECT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        return key;
    }
    static void put(const char16_t* name, win::DWORD type, const Bytes& bytes) {
        win::HKEY key = openKey();
        EXPECT_EQ(win::RegSetValueExW(key, name, 0, type, bytes.data(),
                                      static_cast<win::DWORD>(bytes.size())),
                  0);
        win::RegCloseKey(key);
    }
    // Type and bytes of a value; type 0 when it is missing.
    static std::pair<win::DWORD, Bytes> get(const char16_t* name) {
        win::HKEY key = openKey();
        win::DWORD type = 0;
        // Goes in as the buffer's capacity and comes back as the value's length. A value longer
        // than 256 bytes makes the query fail and is then reported like a missing one.
        win::DWORD size = 256;
        Bytes bytes(size);
        if (win::RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != 0) {
            type = 0;
            // A failed query may leave a length behind, so it is cleared and the resize below
            // yields an empty vector.
            size = 0;
        }
        bytes.resize(size);
        win::RegCloseKey(key);
        return {type, bytes};
    }
};

// Registry DWORDs are little-endian, so the low byte goes first: 5000 is 0x1388 and becomes 88 13
// 00 00.
Bytes dword(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
// Same byte order as dword, over eight bytes: step i shifts the value down by 8 * i bits and keeps
// the low byte.
Bytes qword(std::uint64_t v) {
    Bytes b;
    for (int i = 0; i < 8; ++i) {
        b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    return b;
}
// Switches are stored as REG_BINARY of one byte, not as a DWORD, so a comparison with dword(1)
// would fail on length.
Bytes flag(bool v) {
    return {static_cast<std::uint8_t>(v ? 1 : 0)};
}
const Bytes kEmptyString = {0, 0};

TEST_F(DebugMessageConfigurationTest, AFreshMachineGetsAllThirtyTwoValuesWithTheirDefaults) {
    { const DebugMessageConfiguration configuration(u"NextGenDebugConfig"); }
    // One expected registry value. Type and bytes are compared separately, so a right number
    // stored under the wrong type still fails.
    struct Row {
        const char16_t* name;
        win::DWORD type;
        Bytes bytes;
    };
    const std::vector<Row> rows = {
        {u"PerfSessionStartTime64", win::REG_QWORD, qword(0)},
        {u"PerfSessionStartTimeBeforeUtilitiesDll64", win::REG_QWORD, qword(0)},
        {u"PerfSessionStartTimeBeforeUtilitiesDllAsSystemTime64", win::REG_QWORD, qword(0)},
        {u"PerfLastOperationTime64", win::REG_QWORD, qword(0)},
        {u"PerfAccountedForTime64", win::REG_QWORD, qword(0)},
        {u"MessagesEnabled", win::REG_BINARY, flag(false)},
        {u"KMsgMessagesEnabled", win::REG_BINARY, flag(false)},
        {u"PerfMeasureEnabled", win::REG_BINARY, flag(false)},
        {u"PerfShowXTimingOutput", win::REG_BINARY, flag(true)},
        {u"PerfShowReport", win::REG_BINARY, flag(false)},
        {u"PerfWriteReportToFile", win::REG_BINARY, flag(false)},
        {u"PerfReportFileName", win::REG_SZ, kEmptyString},
        {u"PerfMaxLevelInOutput", win::REG_DWORD, dword(255)},
        {u"PerfMinMicroSecondsToDisplayInOutput", win::REG_DWORD, dword(5000)},
        {u"PerfMaxMicroSecondsToOmitFromOutput", win::REG_DWORD, dword(50000)},
        {u"PerfMaxLevelInReport", win::REG_DWORD, dword(255)},
        {u"PerfMinMicroSecondsToDisplayInReport", win::REG_DWORD, dword(5000)},
        {u"PerfMaxMicroSecondsToOmitFromReport", win::REG_DWORD, dword(50000)},
        {u"PerfShowDurationOfZero", win::REG_BINARY, flag(true)},
        {u"PerfSessionTimeOut", win::REG_DWORD, dword(2000)},
        {u"PerfGapSinceLastOpWithoutWarning", win::REG_DWORD, dword(50)},
        {u"PerfUnaccountedForTimeInSubLevelWithoutWarning", win::REG_DWORD, dword(200)},
        {u"PerfShowStartScopeMsg", win::REG_BINARY, flag(false)},
        {u"PerfIndentMsgsByLevel", win::REG_BINARY, flag(true)},
        {u"DataModelInitMessagesEnabled", win::REG_BINARY, flag(true)},
        {u"TracingEnabled", win::REG_BINARY, flag(true)},
        {u"ShowMsgBoxOnThrow", win::REG_BINARY, flag(true)},
        {u"MaintainSIDWCDescription", win::REG_BINARY, flag(true)},
        {u"AlwaysReadConfig", win::REG_BINARY, flag(false)},
        {u"SeverityLevelFilter", win::REG_DWORD, dword(4)},
        {u"WhichOutputOrder", win::REG_DWORD, dword(0)},
        {u"LogFileName", win::REG_SZ, kEmptyString},
    };
    // Guards the table itself: a row lost or added in an edit stops the test before the loop can
    // pass on an incomplete list.
    ASSERT_EQ(rows.size(), 32u);
    for (const Row& row : rows) {
        const auto [type, bytes] = get(row.name);
        // The label narrows the first eight UTF-16 units to char, which works for these ASCII
        // names. Eight units are read without a length check, so names in the table must not be
        // much shorter than that.
        EXPECT_EQ(type, row.type) << std::string(row.name, row.name + 8);
        EXPECT_EQ(bytes, row.bytes) << std::string(row.name, row.name + 8);
    }
}

// The first object creates the values; the puts then replace some of them, so the second object
// can return these numbers only by reading the registry.
TEST_F(DebugMessageConfigurationTest, ASecondConstructionReadsTheStoredValues) {
    { const DebugMessageConfiguration first(u"NextGenDebugConfig"); }
    put(u"PerfMaxLevelInOutput", win::REG_DWORD, dword(7));
    // All bits set has to come back as the signed value -1, as the getter check below expects.
    put(u"SeverityLevelFilter", win::REG_DWORD, dword(0xFFFFFFFF));
    // UTF-16 bytes for "ab", a terminator, "c" and another terminator. The text must end at the
    // first terminator, so "c" is dropped even though it lies within the stored length.
    put(u"LogFileName", win::REG_SZ, {'a', 0, 'b', 0, 0, 0, 'c', 0, 0, 0});
    put(u"TracingEnabled", win::REG_BINARY, {0});
    put(u"PerfSessionStartTime64", win::REG_QWORD, qword(0x1122334455667788ull));
    // A bool with another first byte than 1, and a bool stored with the wrong type.
    put(u"MessagesEnabled", win::REG_BINARY, {2, 0});
    put(u"PerfShowXTimingOutput", win::REG_DWORD, dword(0));
    const DebugMessageConfiguration second(u"NextGenDebugConfig");
    EXPECT_EQ(second.GetMaxLevelInPerformanceOutput(), 7u);
    EXPECT_EQ(second.GetSeverityLevelFilter(), -1);
    EXPECT_EQ(std::u16string(second.GetLogFileName()), u"ab");
    EXPECT_FALSE(second.IsTracingEnabled());
    EXPECT_EQ(second.GetDriverSessionStartTime(), 0x1122334455667788);
    // The stored bytes are 2 and 0: a first byte other than 1 still counts as on, and the extra
    // byte does no harm.
    EXPECT_TRUE(second.AreMessagesEnabled());
    // The stored DWORD is 0, yet the getter returns true: data of the wrong type is not taken over
    // and the default stays.
    EXPECT_TRUE(second.IsShowPerformanceXTimingOutput());
    // The value of the wrong type is left as it is.
    EXPECT_EQ(get(u"PerfShowXTimingOutput").first, win::REG_DWORD);
}

TEST_F(DebugMessageConfigurationTest, SavingWritesTheValuesInMemory) {
    DebugMessageConfiguration configuration(u"NextGenDebugConfig");
    // A negative number is stored as its 32-bit two's complement: -5 becomes 4294967291, which is
    // 0xFFFFFFFB.
    configuration.SetPerfGapSinceLastOperationWithoutWarning(-5);
    configuration.SetPerformanceReportFileName(CXString(u"r.txt"));
    configuration.SetAlwaysReadConfig(true);
    // The object is still alive here, so this also shows that construction has already stored the
    // default.
    EXPECT_EQ(get(u"AlwaysReadConfig").second, flag(false)) << "a setter wrote to the registry";
    configuration.SaveConfigurationInformation();
    EXPECT_EQ(get(u"PerfGapSinceLastOpWithoutWarning").second, dword(0xFFFFFFFB));
    // Five characters and the terminator at two bytes each make twelve bytes; the terminator is
    // part of the stored length.
    EXPECT_EQ(get(u"PerfReportFileName").second,
              (Bytes{'r', 0, '.', 0, 't', 0, 'x', 0, 't', 0, 0, 0}));
    EXPECT_EQ(get(u"AlwaysReadConfig").second, flag(true));
}

TEST_F(DebugMessageConfigurationTest, WithoutWriteAccessAndNoKeyTheDefaultsHold) {
    // Has to come before the construction, which would otherwise create the key. It stays in force
    // until the test ends, so the save and the final open run under this identity too.
    auto user = win::machine::ScopedThreadIdentity::asLinuxUser(4321);
    DebugMessageConfiguration configuration(u"NextGenDebugConfig");
    EXPECT_FALSE(configuration.GetLatestConfigurationInformation(false));
    EXPECT_FALSE(configuration.AreMessagesEnabled());
    EXPECT_TRUE(configuration.IsShowPerformanceXTimingOutput());
    EXPECT_EQ(configuration.GetPerfUnaccountedForTimeInSubLevelWithoutWarning(), 200u);
    EXPECT_EQ(configuration.GetSeverityLevelFilter(), 4);
    // Saving without access must neither throw nor leave a key behind, which the open below
    // verifies.
    configuration.SaveConfigurationInformation();
    win::HKEY key = nullptr;
    // Opens the key directly, because get would go through openKey, which tries to create what is
    // missing.
    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, kKey, 0, win::KEY_READ, &key),
              win::ERROR_FILE_NOT_FOUND);
}

TEST_F(DebugMessageConfigurationTest, AValueShorterThanItsFieldEndsConstructionQuietly) {
    { const DebugMessageConfiguration first(u"NextGenDebugConfig"); }
    // Two bytes where the field needs four. Construction swallows the failure and keeps the
    // default of 2000, while the explicit read further down lets the same failure out as an
    // exception.
    put(u"PerfSessionTimeOut", win::REG_DWORD, {1, 0});
    DebugMessageConfiguration configuration(u"NextGenDebugConfig");
    EXPECT_EQ(configuration.GetPerfDriverSessionTimeoutMilliseconds(), 2000u);
    EXPECT_ANY_THROW(configuration.GetLatestConfigurationInformation(false));
}

// The name is looked for after the last backslash of the whole command line, and its case matters.
// A closing quote, an extension or the end of the text may follow it, but a further letter as in
// "wmiprvsex" rules it out. Since arguments are not split off, a path in an argument can decide
// the result either way, as the last two cases show.
TEST(DebugMessageConfigurationWmiRule, OnlyTheProviderHostsExactNameMatches) {
    struct Case {
        const char16_t* commandLine;
        bool matches;
    };
    for (const Case c : {
             Case{u"C:\\Windows\\System32\\wbem\\wmiprvse.exe -Embedding", true},
             Case{u"\"C:\\Windows\\System32\\wbem\\wmiprvse.exe\" -Embedding", true},
             Case{u"wmiprvse", true},
             Case{u"C:\\Windows\\System32\\wbem\\WmiPrvSE.exe -Embedding", false},
             Case{u"C:\\Windows\\System32\\wbem\\wmiprvsex.exe", false},
             // The last backslash lies inside an argument.
             Case{u"C:\\Windows\\System32\\wbem\\wmiprvse.exe C:\\temp\\app.txt", false},
             Case{u"C:\\tools\\app.exe C:\\wbem\\wmiprvse", true},
         }) {
        EXPECT_EQ(DebugMessageConfiguration::IsWmiProviderHostCommandLine(CXString(c.commandLine)),
                  c.matches)
            << std::string(c.commandLine, c.commandLine + std::u16string(c.commandLine).size());
    }
}

TEST_F(DebugMessageConfigurationTest, InsideTheProviderHostTheSwitchesAreOffInMemoryOnly) {
    { const DebugMessageConfiguration first(u"NextGenDebugConfig"); }
    // IsShowPerformanceXTimingOutput is checked below as well but needs no put, since its stored
    // default is already on.
    for (const char16_t* name :
         {u"MessagesEnabled", u"KMsgMessagesEnabled", u"PerfMeasureEnabled", u"PerfShowReport"}) {
        put(name, win::REG_BINARY, flag(true));
    }
    {
        // The command line must be replaced before the object is constructed, and the inner block
        // restores it before the second half of the test.
        win::machine::ScopedProcessCommandLine line(
            u"C:\\Windows\\System32\\wbem\\wmiprvse.exe -Embedding");
        const DebugMessageConfiguration host(u"NextGenDebugConfig");
        EXPECT_FALSE(host.AreMessagesEnabled());
        EXPECT_FALSE(host.AreKMsgMessagesEnabled());
        EXPECT_FALSE(host.IsPerformanceMeasurementEnabled());
        EXPECT_FALSE(host.IsShowPerformanceXTimingOutput());
        EXPECT_FALSE(host.IsShowPerformanceReport());
        // The stored switch is still on while the host object reports it off, so the override was
        // not written back.
        EXPECT_EQ(get(u"MessagesEnabled").second, flag(true));
    }
    // Differs from the matching command line in letter case alone; the stored switches then take
    // effect.
    win::machine::ScopedProcessCommandLine other(u"C:\\Windows\\System32\\wbem\\WmiPrvSE.exe -Embedding");
    const DebugMessageConfiguration notHost(u"NextGenDebugConfig");
    EXPECT_TRUE(notHost.AreMessagesEnabled());
    EXPECT_TRUE(notHost.IsShowPerformanceReport());
}

// While messages are off, the count is read and left in the registry. Once they are on, the object
// still returns 12345 but the stored value is reset to 0, so a later object cannot pick it up
// again.
TEST_F(DebugMessageConfigurationTest, TheStartCountIsHandedOverOnceWhenMessagesAreOn) {
    { const DebugMessageConfiguration first(u"NextGenDebugConfig"); }
    put(u"PerfSessionStartTimeBeforeUtilitiesDll64", win::REG_QWORD, qword(12345));
    {
        const DebugMessageConfiguration off(u"NextGenDebugConfig");
        EXPECT_EQ(off.GetDriverSessionStartTimeBeforeUtilitiesDll(), 12345);
        EXPECT_EQ(get(u"PerfSessionStartTimeBeforeUtilitiesDll64").second, qword(12345));
    }
    put(u"MessagesEnabled", win::REG_BINARY, flag(true));
    const DebugMessageConfiguration on(u"NextGenDebugConfig");
    EXPECT_EQ(on.GetDriverSessionStartTimeBeforeUtilitiesDll(), 12345);
    EXPECT_EQ(get(u"PerfSessionStartTimeBeforeUtilitiesDll64").second, qword(0));
    // This companion value was never set here, so it was 0 before; the check shows that the
    // handover puts nothing else into it.
    EXPECT_EQ(get(u"PerfSessionStartTimeBeforeUtilitiesDllAsSystemTime64").second, qword(0));
}

TEST_F(DebugMessageConfigurationTest, TheLevelListsGrowShrinkAndAccumulate) {
    DebugMessageConfiguration configuration(u"NextGenDebugConfig");
    // Starts as true so that a lookup which wrongly clears the flag for an unknown level would
    // show.
    bool warned = true;
    EXPECT_EQ(configuration.GetTimeOfLastOperationAtLevel(warned, 5), 0);
    EXPECT_TRUE(warned) << "an unknown level changed the flag";

    // The arguments are the time, the accounted-for time and the level. Level 2 makes the lists
    // grow to three entries, and the skipped levels 0 and 1 are filled with zeros.
    configuration.SetLastOperationTimeAndAccountedForTime(100, 7, 2);
    ASSERT_EQ(configuration.GetCountOfTimingLevels(), 3u);
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(configuration.GetTimeOfLastOperationAtLevel(warned, level), level == 2 ? 100 : 0);
        EXPECT_FALSE(warned);
    }
    // The query for a level reads the accounted-for time one level deeper: level 0 gets the 0 of
    // level 1, and level 1 gets the 7 of level 2. Level 2 has nothing below it, so the call
    // returns false and leaves the output untouched, as it does for -1.
    std::int64_t measured = -1;
    EXPECT_TRUE(configuration.GetMeasuredTimeAtLowerLevels(0, measured));
    EXPECT_EQ(measured, 0);
    EXPECT_TRUE(configuration.GetMeasuredTimeAtLowerLevels(1, measured));
    EXPECT_EQ(measured, 7);
    EXPECT_FALSE(configuration.GetMeasuredTimeAtLowerLevels(2, measured));
    EXPECT_FALSE(configuration.GetMeasuredTimeAtLowerLevels(-1, measured));
    EXPECT_EQ(measured, 7);

    // Here -1 stands for the deepest level, which is level 2 with its time of 100.
    configuration.SetAlreadyWarnedForTickCountOfLastOperationAtLevel(-1);
    EXPECT_EQ(configuration.GetTimeOfLastOperationAtLevel(warned, -1), 100);
    EXPECT_TRUE(warned);

    // Reporting at level 0 discards the deeper levels, so the count falls from 3 to 1. The time is
    // replaced by each call (40, then 50), but the accounted-for time adds up: 0 + 3 + 4 gives the
    // 7 checked at the end.
    configuration.SetLastOperationTimeAndAccountedForTime(40, 3, 0);
    EXPECT_EQ(configuration.GetCountOfTimingLevels(), 1u);
    EXPECT_EQ(configuration.GetTimeOfLastOperationAtLevel(warned, 0), 40);
    configuration.SetLastOperationTimeAndAccountedForTime(50, 4, 0);
    configuration.SaveConfigurationInformation();
    // The level-0 entries stay bound to their registry values.
    EXPECT_EQ(get(u"PerfLastOperationTime64").second, qword(50));
    EXPECT_EQ(get(u"PerfAccountedForTime64").second, qword(7));
}

TEST_F(DebugMessageConfigurationTest, OtherThreadsCannotChangeTheBookkeeping) {
    DebugMessageConfiguration configuration(u"NextGenDebugConfig");
    // Both calls come from a thread other than the one that built the object and are ignored. The
    // join finishes them before the checks, so the single level, the time of 0 and the clear flag
    // are not a matter of timing.
    std::thread([&] {
        configuration.SetLastOperationTimeAndAccountedForTime(100, 7, 2);
        configuration.SetAlreadyWarnedForTickCountOfLastOperationAtLevel(-1);
    }).join();
    bool warned = false;
    EXPECT_EQ(configuration.GetCountOfTimingLevels(), 1u);
    EXPECT_EQ(configuration.GetTimeOfLastOperationAtLevel(warned, -1), 0);
    EXPECT_FALSE(warned);
}

} // namespace
