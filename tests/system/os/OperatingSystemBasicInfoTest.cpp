/*
 * Checks what OperatingSystemBasicInfo reports about Windows, using an emulated machine whose
 * version, registry and failures the tests control. A test usually puts a version record on the
 * machine through run() and then calls the static queries for the short name, the build number,
 * the WMI properties or the version tests. What a process is told can differ from what is
 * installed, so many records declare an older version than the real one. WMI reads append to a
 * vector owned by the caller, which is why tests seed it with a marker or clear it between calls.
 */
#include "system/os/OperatingSystemBasicInfo.h"
#include "platform/WinError.h"
#include "platform/com/Apartment.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/WindowsVersion.h"
#include "platform/registry/Registry.h"
#include "support/FreshMachine.h"
#include "support/WindowsRecords.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using corvane::testing::declaring;
using corvane::testing::kernel;
using corvane::testing::server;
using corvane::testing::windows10;
using corvane::testing::windows11;
using win::machine::WindowsVersionRecord;

// Each UTF-16 unit is cut down to one char, so the text survives only when it is ASCII. That is
// enough for the names and identifiers compared here, and gtest can print the result readably.
std::string narrow(const std::u16string& text) {
    return {text.begin(), text.end()};
}

class OperatingSystemBasicInfoTest : public corvane::testing::FreshMachineTest {
protected:
    // ASSERT_EQ returns from this helper only, not from the test that called it. A rejected record
    // is therefore reported as a failure while the calling test carries on with the previous
    // version.
    void run(const WindowsVersionRecord& record) {
        ASSERT_EQ(win::machine::setWindowsVersion(record), 0u);
    }
};

WindowsVersionRecord named(WindowsVersionRecord record, const char16_t* productName) {
    record.productName = productName;
    return record;
}

// One row of the name table; name is only the label printed when the row fails.
struct NameCase {
    const char* name;
    WindowsVersionRecord record;
    const char16_t* expected;
};

TEST_F(OperatingSystemBasicInfoTest, TheShortNameOfTheRunningWindows) {
    // The rows pin down which source decides the name. Build 20348 gives Win10 as it stands but
    // WinServer2012 when it declares 6.2, whereas Server 2019 gives WinServer2019 both ways. The
    // row whose product name mentions both 2016 and 2019 expects 2016. On kernel 6.0 the server
    // record gives WinServer2008, but Vista has no short name and gives Unknown.
    const NameCase cases[] = {
        {"Windows 10", windows10(), u"Win10"},
        {"Windows 10 declaring 6.2", declaring(windows10(), 6, 2), u"Win10"},
        {"Windows 11", windows11(), u"Win11"},
        {"Windows 11 declaring 6.3", declaring(windows11(), 6, 3), u"Win11"},
        {"Server 2022 with the declaration", server(20348, u"Windows Server 2022 Datacenter"),
         u"Win10"},
        {"Server 2022 without it",
         declaring(server(20348, u"Windows Server 2022 Datacenter"), 6, 2), u"WinServer2012"},
        {"Server 2019", server(17763, u"Windows Server 2019 Datacenter"), u"WinServer2019"},
        {"Server 2019 without the declaration",
         declaring(server(17763, u"Windows Server 2019 Standard"), 6, 2), u"WinServer2019"},
        {"Server 2016", declaring(server(14393, u"Windows Server 2016 Standard"), 6, 2),
         u"WinServer2016"},
        {"Server 2016 over 2019", server(14393, u"Windows Server 2016 and Windows Server 2019"),
         u"WinServer2016"},
        {"Windows 8.1", named(kernel(6, 3, 9600), u"Windows 8.1 Pro"), u"Win81"},
        {"Windows 8", named(kernel(6, 2, 9200), u"Windows 8 Pro"), u"Win8"},
        {"Server 2012 R2", named(kernel(6, 3, 9600, 3), u"Windows Server 2012 R2"),
         u"WinServer2012"},
        {"Windows 7", named(kernel(6, 1, 7601), u"Windows 7 Professional"), u"Win7"},
        {"Server 2008 R2", named(kernel(6, 1, 7601, 3), u"Windows Server 2008 R2"),
         u"WinServer2008"},
        {"Server 2008", named(kernel(6, 0, 6002, 3), u"Windows Server 2008"), u"WinServer2008"},
        {"Vista", named(kernel(6, 0, 6002), u"Windows Vista Business"), u"Unknown"},
    };
    for (const NameCase& c : cases) {
        run(c.record);
        EXPECT_EQ(
            narrow(OperatingSystemBasicInfo::GetCurrentOSNameForLowLevelUtilitiesAndTelemetry()),
            narrow(c.expected))
            << c.name;
    }
}

// The same Server 2019 record gives WinServer2019 in the table above. Here the name falls back to
// Win10, because the WMI read fails on a thread that is already in the multithreaded apartment.
TEST_F(OperatingSystemBasicInfoTest, OnAMultithreadedThreadTheCaptionIsNotAsked) {
    run(server(17763, u"Windows Server 2019 Datacenter"));
    std::u16string name;
    std::vector<std::u16string> values{u"kept"};
    // Starts as true so that the later EXPECT_FALSE can pass only if GetWMIData really ran. If
    // CoInitializeEx fails, ASSERT_EQ leaves the lambda early and this stays true.
    bool answered = true;
    // A COM apartment belongs to a thread, so the multithreaded one is entered on a worker and the
    // test's own thread stays untouched.
    std::thread worker([&] {
        ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::S_OK);
        name = OperatingSystemBasicInfo::GetCurrentOSNameForLowLevelUtilitiesAndTelemetry();
        answered = OperatingSystemBasicInfo::GetWMIData(u"Win32_OperatingSystem", {u"Caption"},
                                                        values, u"");
        win::CoUninitialize();
    });
    // The worker writes to these locals by reference, so they may be read only after the join.
    worker.join();
    EXPECT_EQ(narrow(name), "Win10");
    EXPECT_FALSE(answered);
    EXPECT_EQ(values, std::vector<std::u16string>{u"kept"});
}

TEST_F(OperatingSystemBasicInfoTest, TheBuildIsTheOneTheProcessSees) {
    // No record is set first, so this relies on the fresh machine starting at build 19045.
    EXPECT_EQ(OperatingSystemBasicInfo::GetCurrentOSBuildNumberForLowLevelUtilitiesAndTelemetry(),
              19045u);
    run(declaring(windows10(), 6, 2));
    EXPECT_EQ(OperatingSystemBasicInfo::GetCurrentOSBuildNumberForLowLevelUtilitiesAndTelemetry(),
              9200u);
    // The failure stays in force until the end of the test, so it has to come after the checks
    // that need a working GetVersionExW. A failed call is reported as build 0.
    win::machine::ScopedFailure failure("GetVersionExW", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(OperatingSystemBasicInfo::GetCurrentOSBuildNumberForLowLevelUtilitiesAndTelemetry(),
              0u);
}

// What the machine answers for a product fact: the host's DMI data where it
// can be read, else the machine's registry.
std::u16string expectedProductFact(const char* dmiName, const char16_t* registryName,
                                   bool upperCase) {
    std::ifstream file(std::string("/sys/class/dmi/id/") + dmiName);
    std::string line;
    if (file && std::getline(file, line)) {
        // Trailing blanks are dropped before comparing. A line made only of blanks becomes empty
        // and falls through to the registry, just like a missing or unreadable file.
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        if (!line.empty()) {
            std::u16string value;
            for (char ch : line) {
                // Only a to z are changed: 'a' is 97, and 97 - 32 = 65 is 'A'. Digits and hyphens
                // pass through.
                value.push_back(
                    static_cast<char16_t>(upperCase && ch >= 'a' && ch <= 'z' ? ch - 32 : ch));
            }
            return value;
        }
    }
    win::HKEY key = nullptr;
    // EXPECT is used because ASSERT cannot appear in a function that returns a value.
    EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\EmulatedWindows", 0,
                                 win::KEY_READ, &key),
              0);
    char16_t text[64] = {};
    // The size is in bytes, so 64 units of two bytes give 128. The zeroed buffer keeps a shorter
    // value terminated when it is turned into a string.
    win::DWORD size = sizeof text;
    EXPECT_EQ(win::RegQueryValueExW(key, registryName, nullptr, nullptr,
                                    reinterpret_cast<win::BYTE*>(text), &size),
              0);
    win::RegCloseKey(key);
    std::u16string value(text);
    return value;
}

TEST_F(OperatingSystemBasicInfoTest, ProductIdentityAppendsTwoTextsPerObject) {
    std::vector<std::u16string> values{u"already there"};
    ASSERT_TRUE(OperatingSystemBasicInfo::GetWMIData(u"Win32_ComputerSystemProduct",
                                                     {u"UUID", u"IdentifyingNumber"}, values, u""));
    // This must stop the test on a mismatch, since the lines below index up to values[2]. One
    // existing entry plus two properties makes three, in the order the names were requested.
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], u"already there");
    EXPECT_EQ(narrow(values[1]), narrow(expectedProductFact("product_uuid", u"ProductUuid", true)));
    EXPECT_EQ(narrow(values[2]),
              narrow(expectedProductFact("product_serial", u"ProductSerial", false)));
    // A UUID in text form has 32 hex digits and 4 hyphens.
    EXPECT_EQ(values[1].size(), 36u);
}

TEST_F(OperatingSystemBasicInfoTest, AFilterValueTakesTheMatchingPropertyAndTheRest) {
    const std::vector<std::u16string> names{u"Caption", u"Version", u"BuildNumber"};
    std::vector<std::u16string> values;
    // The caption does not equal the filter and is skipped. Version matches and is taken, and
    // BuildNumber follows it and is taken without matching.
    ASSERT_TRUE(OperatingSystemBasicInfo::GetWMIData(u"Win32_OperatingSystem", names, values,
                                                     u"10.0.19045"));
    EXPECT_EQ(values, (std::vector<std::u16string>{u"10.0.19045", u"19045"}));

    values.clear();
    // The filter is one character short of the version. The call still succeeds, so true does not
    // mean that something was added.
    ASSERT_TRUE(OperatingSystemBasicInfo::GetWMIData(u"Win32_OperatingSystem", names, values,
                                                     u"10.0.1904"));
    EXPECT_TRUE(values.empty()) << "only an exact match counts";

    ASSERT_TRUE(OperatingSystemBasicInfo::GetWMIData(u"Win32_OperatingSystem", names, values, u""));
    EXPECT_EQ(values,
              (std::vector<std::u16string>{u"Microsoft Windows 10 Pro", u"10.0.19045", u"19045"}));
}

TEST_F(OperatingSystemBasicInfoTest, APropertyTheObjectLacksGivesAnEmptyText) {
    std::vector<std::u16string> values;
    // A missing property still fills its slot, so results stay lined up with the requested names
    // and the build number remains second.
    ASSERT_TRUE(OperatingSystemBasicInfo::GetWMIData(
        u"Win32_OperatingSystem", {u"NoSuchProperty", u"BuildNumber"}, values, u""));
    EXPECT_EQ(values, (std::vector<std::u16string>{u"", u"19045"}));
}

TEST_F(OperatingSystemBasicInfoTest, FailuresAnswerFalseAndLeaveTheValues) {
    const char* failingSteps[] = {"CoInitializeEx", "CoCreateInstance", "ConnectServer",
                                  "CoSetProxyBlanket", "ExecQuery"};
    for (const char* step : failingSteps) {
        // Declared inside the loop so that each failure ends with its iteration and the next step
        // is tested alone.
        win::machine::ScopedFailure failure(step, static_cast<win::DWORD>(win::E_FAIL));
        std::vector<std::u16string> values{u"kept"};
        EXPECT_FALSE(OperatingSystemBasicInfo::GetWMIData(u"Win32_OperatingSystem", {u"Caption"},
                                                          values, u""))
            << step;
        EXPECT_EQ(values, std::vector<std::u16string>{u"kept"}) << step;
        win::APTTYPE type;
        win::APTTYPEQUALIFIER qualifier;
        // The thread began without COM, so this shows that a failure in a later step still undoes
        // the initialization made by the call.
        EXPECT_EQ(win::CoGetApartmentType(&type, &qualifier), win::CO_E_NOTINITIALIZED)
            << step << ": COM is left as it was";
    }
    std::vector<std::u16string> values;
    // No failure is injected for these two calls: an unknown class, and a class name carrying
    // extra query text, must each be refused on their own.
    EXPECT_FALSE(
        OperatingSystemBasicInfo::GetWMIData(u"Win32_NoSuchClass", {u"Caption"}, values, u""));
    EXPECT_FALSE(OperatingSystemBasicInfo::GetWMIData(u"Win32_OperatingSystem WHERE x",
                                                      {u"Caption"}, values, u""));
    EXPECT_TRUE(values.empty());
}

TEST_F(OperatingSystemBasicInfoTest, AnApartmentThreadStaysInItsApartment) {
    ASSERT_EQ(win::CoInitializeEx(nullptr, win::COINIT_APARTMENTTHREADED), win::S_OK);
    std::vector<std::u16string> values;
    EXPECT_TRUE(
        OperatingSystemBasicInfo::GetWMIData(u"Win32_OperatingSystem", {u"Caption"}, values, u""));
    win::APTTYPE type;
    win::APTTYPEQUALIFIER qualifier;
    // S_OK shows that the query did not release the caller's initialization. After the single
    // CoUninitialize below, the uninitialized answer shows that it left no extra one behind.
    EXPECT_EQ(win::CoGetApartmentType(&type, &qualifier), win::S_OK);
    win::CoUninitialize();
    EXPECT_EQ(win::CoGetApartmentType(&type, &qualifier), win::CO_E_NOTINITIALIZED);
}

TEST_F(OperatingSystemBasicInfoTest, TheVersionTestsAreOperatingSystems) {
    // A Windows 11 machine on which the process is told 6.2. The two versions disagree, so the
    // checks below show which one each test follows.
    run(declaring(windows11(22621), 6, 2));
    EXPECT_TRUE(OperatingSystemBasicInfo::IsOsVersionWin10());
    EXPECT_TRUE(OperatingSystemBasicInfo::IsOsVersionWinServer2016());
    EXPECT_TRUE(OperatingSystemBasicInfo::IsOsVersionWin11());
    EXPECT_TRUE(OperatingSystemBasicInfo::IsPsaApiV2Supported());
    // This accepts 10.0 although the process is told 6.2, while the plain comparison further down
    // refuses even 6.3. The two are not interchangeable.
    EXPECT_TRUE(OperatingSystemBasicInfo::IsOsVersionGreaterThanOrEqualWin81(10, 0));
    EXPECT_TRUE(OperatingSystemBasicInfo::IsOsVersionXPOrLater());
    EXPECT_TRUE(OperatingSystemBasicInfo::IsOsVersionVistaOrLater());
    EXPECT_TRUE(OperatingSystemBasicInfo::IsOsVersionWin7OrLater());
    EXPECT_TRUE(OperatingSystemBasicInfo::IsOsVersionWin8OrLater());
    // Follows the declared version: 6.2 is enough for the Windows 8 test above but is below 6.3.
    EXPECT_FALSE(OperatingSystemBasicInfo::IsOsVersionWin8Pt1OrLater());
    EXPECT_FALSE(OperatingSystemBasicInfo::IsOsVersionGreaterThanOrEqual(6, 3));
    EXPECT_FALSE(OperatingSystemBasicInfo::IsServerOsVersion());
    EXPECT_FALSE(OperatingSystemBasicInfo::IsServerOS(true));
}

} // namespace
