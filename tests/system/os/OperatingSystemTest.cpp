/*
 * Changes the simulated machine's version record, registry values and locale, or makes a single
 * Windows call fail, and checks what OperatingSystem then reports. Some answers are kept for the
 * life of a process, so they are asked in a forked child after the change has been made. Others
 * are kept by the object, so a new object is created to see a change. The machine's state lies
 * outside process memory, so a child sees what the test wrote and the test sees what a child
 * wrote.
 */
#include "system/os/OperatingSystem.h"
#include "platform/WinError.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/MachineLocale.h"
#include "platform/machine/WindowsVersion.h"
#include "platform/registry/Registry.h"
#include "platform/text/LocaleInformation.h"
#include "support/ForkedAnswer.h"
#include "support/FreshMachine.h"
#include "support/WindowsRecords.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using corvane::testing::answerInChild;
using win::machine::WindowsVersionRecord;

class OperatingSystemTest : public corvane::testing::FreshMachineTest {
protected:
    void run(const WindowsVersionRecord& record) {
        ASSERT_EQ(win::machine::setWindowsVersion(record), 0u);
    }

    // Creates the key if needed and stores the text as REG_SZ. The size is in bytes and includes
    // the terminating null: "22000" takes (5 + 1) * 2 = 12.
    static void writeText(win::HKEY root, const char16_t* path, const char16_t* name,
                          const std::u16string& value) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(root, path, 0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr,
                                       &key, nullptr),
                  0);
        ASSERT_EQ(win::RegSetValueExW(key, name, 0, win::REG_SZ,
                                      reinterpret_cast<const win::BYTE*>(value.c_str()),
                                      static_cast<win::DWORD>((value.size() + 1) * 2)),
                  0);
        win::RegCloseKey(key);
    }
};

// Packs four yes-or-no answers into one number, because a child hands back a single int. A result
// of 11, for example, is 1 + 2 + 8: Windows 10, Windows 11 and Server 2016, but no PSA v2.
int kernelAnswers() {
    return (OperatingSystem::IsOsVersionWin10() ? 1 : 0) |
           (OperatingSystem::IsOsVersionWin11() ? 2 : 0) |
           (OperatingSystem::IsPsaApiV2Supported() ? 4 : 0) |
           (OperatingSystem::IsOsVersionWinServer2016() ? 8 : 0);
}

struct KernelCase {
    const char* name;
    WindowsVersionRecord record;
    int answers; // Win10 1, Win11 2, PSA v2 4, Server 2016 8
};

// The build number alone does not decide. Build 22000 makes a workstation Windows 11 and 22621
// adds PSA v2, yet a server with build 26100 gets neither. Major version 11 with build 30000
// passes as Windows 10 but not as Windows 11. The Server 2016 test is also true for workstations
// from 10.0 on, so it says nothing about the product type.
TEST_F(OperatingSystemTest, KernelVersionTestsFollowTheRecord) {
    using namespace corvane::testing;
    const KernelCase cases[] = {
        {"10.0.19045 workstation", windows10(), 1 | 8},
        {"10.0.22000 workstation", windows11(22000), 1 | 2 | 8},
        {"10.0.22621 workstation", windows11(22621), 1 | 2 | 4 | 8},
        {"10.0.26100 server", server(26100, u"Windows Server 2025 Datacenter"), 1 | 8},
        {"11.0 declared 6.2", declaring(kernel(11, 0, 30000), 6, 2), 1 | 8},
        {"6.3.9600", kernel(6, 3, 9600), 0},
    };
    for (const KernelCase& c : cases) {
        // The record must be in place before the fork, as the child may keep the first answer it
        // gets.
        run(c.record);
        EXPECT_EQ(answerInChild(kernelAnswers), c.answers) << c.name;
    }
}

// An unreadable record counts as a "no" to each question and not as an error, so even the
// comparison with 6.3, which a Windows 10 kernel passes in the next test, is false.
TEST_F(OperatingSystemTest, WhenTheKernelRecordCannotBeReadTheKernelTestsAreFalse) {
    win::machine::ScopedFailure failure("RtlGetVersion", 0xC0000001u, 5);
    EXPECT_EQ(kernelAnswers(), 0);
    EXPECT_FALSE(OperatingSystem::IsOsVersionGreaterThanOrEqualWin81(6, 3));
}

// The kernel is 10.0 while the process is shown 6.2. Bits 1 and 8 are set because those tests ask
// the kernel, and bit 4 because 6.2 is already Windows 8. Bits 2 and 32 stay clear because those
// tests see only the declared 6.2, and bit 16 because the kernel's 10.0 is below 10.1.
TEST_F(OperatingSystemTest, TheKernelSeesPastTheDeclaredVersion) {
    using namespace corvane::testing;
    run(declaring(windows10(), 6, 2));
    const int answers = answerInChild([] {
        return (OperatingSystem::IsOsVersionWin10() ? 1 : 0) |
               (OperatingSystem::IsOsVersionWin8Pt1OrLater() ? 2 : 0) |
               (OperatingSystem::IsOsVersionWin8OrLater() ? 4 : 0) |
               (OperatingSystem::IsOsVersionGreaterThanOrEqualWin81(6, 3) ? 8 : 0) |
               (OperatingSystem::IsOsVersionGreaterThanOrEqualWin81(10, 1) ? 16 : 0) |
               (OperatingSystem::IsOsVersionGreaterThanOrEqual(6, 3) ? 32 : 0);
    });
    EXPECT_EQ(answers, 1 | 4 | 8);
}

struct CurrentOsCase {
    const char* name;
    WindowsVersionRecord record;
    int expected;
};

// The same Windows 10 record gives Win8_64, Win8Pt1_64 or Newer depending on the version declared.
// The product type matters for some versions only: a server turns 6.2 into WinServer2012_64 and
// 6.0 into WinServer2008_64, but 6.1 remains Win7_64.
TEST_F(OperatingSystemTest, TheCurrentOsFollowsTheDeclaredVersion) {
    using namespace corvane::testing;
    WindowsVersionRecord x86 = declaring(windows10(), 6, 2);
    // 0x014C is the machine code for 32-bit x86; it is what turns the expected value from Win8_64
    // into Win8_32.
    x86.nativeMachine = 0x014C;
    const CurrentOsCase cases[] = {
        {"Windows 10 declaring 10.0", windows10(), OperatingSystem::OSNewer},
        {"Windows 10 declaring 6.2", declaring(windows10(), 6, 2), OperatingSystem::OSWin8_64},
        {"server declaring 6.2", declaring(server(17763, u"Windows Server 2019 Datacenter"), 6, 2),
         OperatingSystem::OSWinServer2012_64},
        {"Windows 10 declaring 6.3", declaring(windows10(), 6, 3), OperatingSystem::OSWin8Pt1_64},
        {"x86 declaring 6.2", x86, OperatingSystem::OSWin8_32},
        {"Windows 7 server", kernel(6, 1, 7601, 3), OperatingSystem::OSWin7_64},
        {"Vista", kernel(6, 0, 6002), OperatingSystem::OSVista64},
        {"Server 2008", kernel(6, 0, 6002, 3), OperatingSystem::OSWinServer2008_64},
        {"XP", kernel(5, 1, 2600), OperatingSystem::OSWinXP64},
        {"Server 2003", kernel(5, 2, 3790, 3), OperatingSystem::OSWinServer2003_64},
        {"2000", kernel(5, 0, 2195), OperatingSystem::OSWin2000},
    };
    for (const CurrentOsCase& c : cases) {
        run(c.record);
        EXPECT_EQ(answerInChild([] { return OperatingSystem::GetCurrentOS(); }), c.expected)
            << c.name;
    }
}

// The child asks, changes the record and asks again. GetCurrentOS must repeat Win8_64, while the
// direct version test, which 6.2 would fail, must already see 10.0. The child's change outlives
// it, so the second child starts out with the new record.
TEST_F(OperatingSystemTest, AProcessKeepsItsFirstCurrentOs) {
    using namespace corvane::testing;
    run(declaring(windows10(), 6, 2));
    const int answers = answerInChild([] {
        const int first = OperatingSystem::GetCurrentOS();
        // 255 tells a record that could not be changed apart from the 0 of a failed comparison.
        if (win::machine::setWindowsVersion(windows10()) != 0) {
            return 255;
        }
        // The verification itself is asked again; the enumeration is not.
        const bool seesNewer = OperatingSystem::IsOsVersionWin8Pt1OrLater();
        return first == OperatingSystem::GetCurrentOS() && seesNewer ? first : 0;
    });
    EXPECT_EQ(answers, OperatingSystem::OSWin8_64);
    EXPECT_EQ(answerInChild([] { return OperatingSystem::GetCurrentOS(); }),
              OperatingSystem::OSNewer)
        << "a new process sees the changed record";
}

// These writes bypass setWindowsVersion. Build 22000 alone turns the machine into Windows 11, and
// the product type alone then undoes it with the build unchanged, so both values are read from the
// registry.
TEST_F(OperatingSystemTest, ARecordWrittenStraightIntoTheRegistryReachesANewProcess) {
    writeText(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
              u"CurrentBuildNumber", u"22000");
    EXPECT_EQ(answerInChild([] { return OperatingSystem::IsOsVersionWin11() ? 1 : 0; }), 1);
    writeText(win::HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
              u"ProductType", u"ServerNT");
    EXPECT_EQ(answerInChild([] { return OperatingSystem::IsOsVersionWin11() ? 1 : 0; }), 0);
}

TEST_F(OperatingSystemTest, EnumerationTexts) {
    OperatingSystem system;
    EXPECT_EQ(std::u16string(system.GetOSEnumAsString(OperatingSystem::OSWin7_64)), u"Win7_64");
    EXPECT_EQ(std::u16string(system.GetOSEnumAsString(OperatingSystem::OSWinServer2012_32)),
              u"WinServer2012_32");
    EXPECT_EQ(std::u16string(system.GetOSEnumAsString(OperatingSystem::OSNewer)), u"Newer");
    // Numbers without a text of their own, inside the range or beyond either end, must fall back
    // to "Other" and never index past a table.
    for (const int unnamed : {1, 2, 20, 21, 24, 99, -1}) {
        EXPECT_EQ(std::u16string(system.GetOSEnumAsString(
                      static_cast<OperatingSystem::OperatingSystemType>(unnamed))),
                  u"Other")
            << unnamed;
    }
    // OSUnknown does not give "Other" but the text of the current system. That system is kept per
    // process, hence the child.
    EXPECT_EQ(answerInChild([] {
                  OperatingSystem inChild;
                  return std::u16string(inChild.GetOSEnumAsString(OperatingSystem::OSUnknown)) ==
                                 u"Newer"
                             ? 1
                             : 0;
              }),
              1);
}

// The flag sets the meaning of a hit: with true the list names the supported systems, with false
// the unsupported ones. A system that is not listed gets the opposite answer.
struct SupportCase {
    const char* list;
    bool listedMeansSupported;
    int type;
    bool expected;
};

// The system's text is searched for as it stands, so separators do not matter and "Win7_64Win8_64"
// still contains Win8_64. Case does matter, and Win8Pt1_64 is not found in a list that has only
// Win8_64. An empty list has no hits, which with false means supported.
TEST_F(OperatingSystemTest, SupportIsASubstringOfTheList) {
    const SupportCase cases[] = {
        {"Win7_64;Win8_64", false, OperatingSystem::OSWin7_64, false},
        {"Win7_64;Win8_64", true, OperatingSystem::OSWin7_64, true},
        {"Win7_64 Win8_64", true, OperatingSystem::OSWin8_64, true},
        {"Win7_64Win8_64", true, OperatingSystem::OSWin8_64, true},
        {"Win7_64;Win8_64", true, OperatingSystem::OSWin8Pt1_64, false},
        {"Win7_64;Win8_64", false, OperatingSystem::OSWin8Pt1_64, true},
        {"win7_64", true, OperatingSystem::OSWin7_64, false},
        {"", false, OperatingSystem::OSWin7_64, true},
    };
    OperatingSystem system;
    for (const SupportCase& c : cases) {
        EXPECT_EQ(system.IsOSSupported(CXString(c.list), c.listedMeansSupported,
                                       static_cast<OperatingSystem::OperatingSystemType>(c.type)),
                  c.expected)
            << c.list << " " << c.listedMeansSupported << " " << c.type;
    }
}

// The values are telephone country codes, and the cases sit on the edges of the accepted ranges: 2
// is in and 3 is out, 59 in and 60 out, 499 out, 505 and 599 in, 600 out.
TEST_F(OperatingSystemTest, EnglishPaperSizesByCountry) {
    const std::pair<const char16_t*, bool> cases[] = {
        {u"52", true},  {u"505", true},  {u"44", false}, {u"49", false}, {u"1", true},
        {u"0", true},   {u"2", true},    {u"59", true},  {u"60", false}, {u"499", false},
        {u"599", true}, {u"600", false}, {u"3", false},  {u"", true}, // empty: no digits, 0
    };
    for (const auto& [country, english] : cases) {
        writeText(win::HKEY_CURRENT_USER, u"Control Panel\\International", u"iCountry", country);
        EXPECT_EQ(answerInChild([] { return OperatingSystem::UseEnglishPaperSizes() ? 1 : 0; }),
                  english ? 1 : 0)
            << std::string(country, country + std::char_traits<char16_t>::length(country));
    }
}

// Here the country follows from the locale and is not written directly: Germany has code 49 and
// the United States code 1, which answer as in the table above.
TEST_F(OperatingSystemTest, TheLocaleOfGermanyUsesA4) {
    ASSERT_TRUE(win::machine::setUserDefaultLocale(u"de-DE"));
    EXPECT_EQ(answerInChild([] { return OperatingSystem::UseEnglishPaperSizes() ? 1 : 0; }), 0);
    ASSERT_TRUE(win::machine::setUserDefaultLocale(u"en-US"));
    EXPECT_EQ(answerInChild([] { return OperatingSystem::UseEnglishPaperSizes() ? 1 : 0; }), 1);
}

TEST_F(OperatingSystemTest, MetricIsAskedOncePerObject) {
    OperatingSystem first;
    EXPECT_FALSE(first.IsMetricCountry()) << "en-US measures in U.S. units";
    // For iMeasure 0 means metric. The first object has already asked and keeps its "no"; only a
    // new object reads the changed value.
    writeText(win::HKEY_CURRENT_USER, u"Control Panel\\International", u"iMeasure", u"0");
    EXPECT_FALSE(first.IsMetricCountry());
    OperatingSystem second;
    EXPECT_TRUE(second.IsMetricCountry());

    ASSERT_TRUE(win::machine::setUserDefaultLocale(u"de-DE"));
    OperatingSystem german;
    EXPECT_TRUE(german.IsMetricCountry());
    EXPECT_EQ(german.GetLanguagePage(), 0x0407);
    // The locale is German by now, yet this object still reports U.S. English, 0x0409, so it took
    // its language before the change.
    EXPECT_EQ(first.GetLanguagePage(), 0x0409);
    EXPECT_EQ(first.GetCodePage(), 1252);
}

TEST_F(OperatingSystemTest, HighContrastAndTheme) {
    // This object has to be asked before the registry is written, so that the later checks can
    // show that it keeps its answers.
    OperatingSystem before;
    EXPECT_FALSE(before.IsHighContrastAccessibilityEnabled());
    EXPECT_TRUE(before.IsUiThemeEnabled());
    writeText(win::HKEY_CURRENT_USER, u"Control Panel\\Accessibility\\HighContrast", u"Flags",
              u"127");
    writeText(win::HKEY_CURRENT_USER, u"Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager",
              u"ThemeActive", u"0");
    EXPECT_FALSE(before.IsHighContrastAccessibilityEnabled()) << "kept by the object";
    EXPECT_TRUE(before.IsUiThemeEnabled());
    OperatingSystem after;
    // Flags 127 has the lowest bit set, the one that says high contrast is on.
    EXPECT_TRUE(after.IsHighContrastAccessibilityEnabled());
    EXPECT_FALSE(after.IsUiThemeEnabled());

    // The registry still says that high contrast is on, so the "no" below comes from the failed
    // call alone.
    win::machine::ScopedFailure failure("SystemParametersInfoW", win::ERROR_ACCESS_DENIED);
    OperatingSystem failing;
    EXPECT_FALSE(failing.IsHighContrastAccessibilityEnabled());
}

TEST_F(OperatingSystemTest, TheComputerNameIsTheMachines) {
    writeText(win::HKEY_LOCAL_MACHINE,
              u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", u"ComputerName",
              u"PRINTHOST");
    EXPECT_EQ(std::u16string(OperatingSystem::GetFullComputerName()), u"PRINTHOST");
    win::machine::ScopedFailure failure("GetComputerNameExW", win::ERROR_ACCESS_DENIED);
    // A failed query gives an empty name, so callers have to test for it.
    EXPECT_TRUE(OperatingSystem::GetFullComputerName().IsEmpty());
}

TEST_F(OperatingSystemTest, Architecture) {
    EXPECT_EQ(OperatingSystem::GetNativeOsArchitecture(), 0x8664);
    {
        win::machine::ScopedFailure failure("IsWow64Process2", win::ERROR_ACCESS_DENIED);
        // 0 stands for an unknown architecture; it matches no real machine code such as 0x8664 for
        // x64.
        EXPECT_EQ(OperatingSystem::GetNativeOsArchitecture(), 0);
    }
    WindowsVersionRecord x86;
    x86.nativeMachine = 0x014C;
    run(x86);
    // The native architecture follows the record within one process, while Is_x64Windows is asked
    // in a child for each record.
    EXPECT_EQ(OperatingSystem::GetNativeOsArchitecture(), 0x014C);
    EXPECT_EQ(answerInChild([] { return OperatingSystem::Is_x64Windows() ? 1 : 0; }), 0);
    run(WindowsVersionRecord{});
    EXPECT_EQ(answerInChild([] { return OperatingSystem::Is_x64Windows() ? 1 : 0; }), 1);
    EXPECT_FALSE(OperatingSystem::IsArm64Device());
    EXPECT_FALSE(OperatingSystem::Isx86ProcessOnArm64Device());
    EXPECT_FALSE(::IsArm64Device());
}

TEST_F(OperatingSystemTest, ServerSuites) {
    EXPECT_FALSE(OperatingSystem::IsServerOsVersion());
    EXPECT_FALSE(OperatingSystem::IsServerOS(true)) << "not a server: the older-version error";
    {
        win::machine::ScopedFailure failure("VerifyVersionInfoW", win::ERROR_ACCESS_DENIED);
        // With true, a check that fails for another reason than a version mismatch counts as a
        // server. On the workstation above the check gave a clear "no", so true changed nothing
        // there.
        EXPECT_TRUE(OperatingSystem::IsServerOS(true));
    }
    {
        win::machine::ScopedFailure failure("VerifyVersionInfoW", win::ERROR_ACCESS_DENIED);
        // This variant has no such fallback: the same failure means "not a server".
        EXPECT_FALSE(OperatingSystem::IsServerOsVersion());
    }
    run(corvane::testing::server(17763, u"Windows Server 2019 Datacenter"));
    EXPECT_TRUE(OperatingSystem::IsServerOsVersion());
    EXPECT_TRUE(OperatingSystem::IsServerOS(false));
    WindowsVersionRecord smallBusiness;
    // Only the small business suite bit is set here, without any server product type.
    smallBusiness.suiteMask = 0x0001;
    run(smallBusiness);
    EXPECT_TRUE(OperatingSystem::IsServerOsVersion()) << "either suite suffices";
}

} // namespace
