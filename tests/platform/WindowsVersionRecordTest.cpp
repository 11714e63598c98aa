/*
 * Tests what a program is told about its machine: version, processor, locale, high contrast, theme
 * and computer name. The version tests store a WindowsVersionRecord with setWindowsVersion and
 * read it back through the registry, GetVersionExW, RtlGetVersion and VerifyVersionInfoW. A record
 * holds both the kernel's version and the one the process declares, and much depends on which of
 * the two a call reports. The settings tests write a user value with userText and expect the next
 * query to see it. Tests that store no record rely on the machine's starting state, such as build
 * 19045.
 */
#include "platform/WinError.h"
#include "platform/desktop/SystemParameters.h"
#include "platform/desktop/VisualStyles.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemInformation.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/text/LocaleInformation.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using win::machine::WindowsVersionRecord;

class WindowsVersionRecordTest : public corvane::testing::FreshMachineTest {
protected:
    // Fields not named here, such as the product type and the native machine, keep the defaults of
    // the record type.
    static WindowsVersionRecord record(win::DWORD major, win::DWORD minor, win::DWORD build,
                                       win::DWORD declaredMajor, win::DWORD declaredMinor) {
        WindowsVersionRecord result;
        result.majorVersion = major;
        result.minorVersion = minor;
        result.buildNumber = build;
        result.declaredMajorVersion = declaredMajor;
        result.declaredMinorVersion = declaredMinor;
        return result;
    }
    // Reads a text value below HKEY_LOCAL_MACHINE. It uses EXPECT rather than ASSERT because a
    // fatal assertion can only stand in a function returning void.
    static std::u16string machineText(const char16_t* path, const char16_t* name) {
        win::HKEY key = nullptr;
        EXPECT_EQ(win::RegOpenKeyExW(win::HKEY_LOCAL_MACHINE, path, 0, win::KEY_READ, &key), 0);
        char16_t text[64] = {};
        // The size is in bytes: 128 - 2 = 126 leaves the last character zero, so the text ends
        // even if the value was stored without a terminator.
        win::DWORD size = sizeof text - 2;
        EXPECT_EQ(win::RegQueryValueExW(key, name, nullptr, nullptr,
                                        reinterpret_cast<win::BYTE*>(text), &size),
                  0);
        win::RegCloseKey(key);
        return text;
    }
    // Writes a text value below HKEY_CURRENT_USER, creating the key if it is absent. A failed
    // ASSERT leaves only this helper, and the calling test runs on.
    static void userText(const char16_t* path, const char16_t* name, const std::u16string& value) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, path, 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        // The length counts bytes and includes the terminator: "505" is stored as (3 + 1) * 2 = 8
        // bytes.
        ASSERT_EQ(win::RegSetValueExW(key, name, 0, win::REG_SZ,
                                      reinterpret_cast<const win::BYTE*>(value.c_str()),
                                      static_cast<win::DWORD>((value.size() + 1) * 2)),
                  0);
        win::RegCloseKey(key);
    }
};

TEST_F(WindowsVersionRecordTest, TheRecordIsKeptWhereWindowsKeepsItsParts) {
    // The kernel's major and minor version are left at their defaults, so the declared 6.3 is
    // clearly a separate pair of fields.
    WindowsVersionRecord server;
    server.buildNumber = 17763;
    server.productType = 3;
    server.suiteMask = 0x0192;
    server.nativeMachine = 0xAA64;
    server.declaredMajorVersion = 6;
    server.declaredMinorVersion = 3;
    server.productName = u"Windows Server 2019 Datacenter";
    ASSERT_EQ(win::machine::setWindowsVersion(server), 0u);
    const WindowsVersionRecord read = win::machine::windowsVersion();
    EXPECT_EQ(read.buildNumber, 17763u);
    EXPECT_EQ(read.productType, 3);
    EXPECT_EQ(read.suiteMask, 0x0192);
    EXPECT_EQ(read.nativeMachine, 0xAA64);
    EXPECT_EQ(read.declaredMajorVersion, 6u);
    EXPECT_EQ(read.declaredMinorVersion, 3u);
    EXPECT_EQ(read.productName, u"Windows Server 2019 Datacenter");
    // The registry holds texts derived from the numbers: product type 3 shows as ServerNT, machine
    // 0xAA64 as ARM64 and the build as decimal digits.
    EXPECT_EQ(machineText(u"SYSTEM\\CurrentControlSet\\Control\\ProductOptions", u"ProductType"),
              u"ServerNT");
    EXPECT_EQ(machineText(u"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
                          u"PROCESSOR_ARCHITECTURE"),
              u"ARM64");
    EXPECT_EQ(
        machineText(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", u"CurrentBuildNumber"),
        u"17763");

    // The refusal has to come before the first write, so the previous record's machine value must
    // still be there afterwards.
    WindowsVersionRecord unknownMachine;
    unknownMachine.nativeMachine = 0x1234;
    EXPECT_EQ(win::machine::setWindowsVersion(unknownMachine), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::machine::windowsVersion().nativeMachine, 0xAA64) << "nothing was written";
}

// One row pairs a stored record with the expected answer. The build belongs to the reported
// version, not always to the kernel: 6.2 goes with 9200 and 6.3 with 9600.
struct DeclaredCase {
    const char* name;
    WindowsVersionRecord record;
    win::DWORD major, minor, build; // what GetVersionExW answers
};

// On a kernel from 6.3 up, the declared version is held between 6.2 and the kernel's own version.
// So kernel 10.0 declaring 6.1 reports 6.2, and declaring 11.0 reports 10.0 with the kernel's
// build. The 6.1 kernel ignores the declaration and reports itself.
TEST_F(WindowsVersionRecordTest, TheProcessSeesTheVersionItDeclares) {
    const DeclaredCase cases[] = {
        {"10 declaring 10", record(10, 0, 19045, 10, 0), 10, 0, 19045},
        {"10 declaring 6.2", record(10, 0, 19045, 6, 2), 6, 2, 9200},
        {"10 declaring 6.3", record(10, 0, 19045, 6, 3), 6, 3, 9600},
        {"10 declaring 6.1: never below 6.2", record(10, 0, 19045, 6, 1), 6, 2, 9200},
        {"10 declaring 11: never above the kernel", record(10, 0, 19045, 11, 0), 10, 0, 19045},
        {"6.1 kernel declaring 10: no rule before 6.3", record(6, 1, 7601, 10, 0), 6, 1, 7601},
        {"6.3 kernel declaring 6.2", record(6, 3, 9600, 6, 2), 6, 2, 9200},
    };
    for (const DeclaredCase& c : cases) {
        ASSERT_EQ(win::machine::setWindowsVersion(c.record), 0u);
        win::OSVERSIONINFOEXW seen{};
        // The size field tells the call which of the two structure forms it was given, so it must
        // be set before the call.
        seen.dwOSVersionInfoSize = sizeof seen;
        ASSERT_TRUE(win::GetVersionExW(&seen)) << c.name;
        EXPECT_EQ(seen.dwMajorVersion, c.major) << c.name;
        EXPECT_EQ(seen.dwMinorVersion, c.minor) << c.name;
        EXPECT_EQ(seen.dwBuildNumber, c.build) << c.name;

        // RtlGetVersion bypasses the declaration and must give the stored kernel version in each
        // row. The cast works because the extended structure begins with the fields of the plain
        // one, and the size asks for the extra ones, such as wProductType.
        win::OSVERSIONINFOEXW kernel{};
        kernel.dwOSVersionInfoSize = sizeof kernel;
        ASSERT_EQ(win::RtlGetVersion(reinterpret_cast<win::RTL_OSVERSIONINFOW*>(&kernel)),
                  win::STATUS_SUCCESS);
        EXPECT_EQ(kernel.dwMajorVersion, c.record.majorVersion) << c.name;
        EXPECT_EQ(kernel.dwBuildNumber, c.record.buildNumber) << c.name;
        EXPECT_EQ(kernel.wProductType, c.record.productType) << c.name;
    }
}

TEST_F(WindowsVersionRecordTest, TheKernelRecordComesInTwoSizes) {
    win::OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    EXPECT_EQ(win::RtlGetVersion(&plain), win::STATUS_SUCCESS);
    EXPECT_EQ(plain.dwBuildNumber, 19045u);
    // 100 is the size of neither form. The build is cleared first, so that the 19045 left by the
    // good call cannot hide whether the refused call wrote anything.
    plain.dwOSVersionInfoSize = 100;
    plain.dwBuildNumber = 0;
    EXPECT_EQ(win::RtlGetVersion(&plain), win::STATUS_INVALID_PARAMETER);
    EXPECT_EQ(plain.dwBuildNumber, 0u);
    EXPECT_EQ(win::RtlGetVersion(nullptr), win::STATUS_INVALID_PARAMETER);
}

// Tells whether the reported version stands in the given relation to major.minor, by default "at
// least". The same condition is set for the major, the minor and the service pack, and the request
// leaves the service pack at 0.
bool verify(win::DWORD major, win::DWORD minor, win::BYTE condition = win::VER_GREATER_EQUAL) {
    win::OSVERSIONINFOEXW request{};
    request.dwOSVersionInfoSize = sizeof request;
    request.dwMajorVersion = major;
    request.dwMinorVersion = minor;
    const win::DWORD fields =
        win::VER_MAJORVERSION | win::VER_MINORVERSION | win::VER_SERVICEPACKMAJOR;
    return win::VerifyVersionInfoW(&request, fields,
                                   win::VerSetConditionMask(0, fields, condition)) != win::FALSE;
}

TEST_F(WindowsVersionRecordTest, VerificationAnswersFromTheDeclaredVersion) {
    // The kernel is 10.0 but the process declares 6.2, so a request for 10.0 fails below just as
    // one for 6.3 does.
    ASSERT_EQ(win::machine::setWindowsVersion(record(10, 0, 19045, 6, 2)), 0u);
    EXPECT_TRUE(verify(6, 2));
    EXPECT_TRUE(verify(6, 1));
    EXPECT_TRUE(verify(5, 9)) << "minor only counts when the majors are equal";
    // Cleared so that the error read next can only come from the failing call.
    win::SetLastError(0);
    EXPECT_FALSE(verify(6, 3));
    EXPECT_EQ(win::GetLastError(), win::ERROR_OLD_WIN_VERSION);
    EXPECT_FALSE(verify(10, 0));
    EXPECT_TRUE(verify(6, 2, win::VER_EQUAL));
    // The version and the service pack are both equal to the request, so nothing is left that
    // could be greater.
    EXPECT_FALSE(verify(6, 2, win::VER_GREATER));
    // The request is the right-hand side: this asks whether 6.2 is less than 6.3.
    EXPECT_TRUE(verify(6, 3, win::VER_LESS));
    EXPECT_TRUE(verify(6, 2, win::VER_LESS_EQUAL));
}

TEST_F(WindowsVersionRecordTest, VerificationOfBuildProductAndSuite) {
    // One request serves all the checks. The type mask picks the fields to compare, so a leftover
    // such as build 19046 has no effect on the product and suite checks.
    win::OSVERSIONINFOEXW request{};
    request.dwOSVersionInfoSize = sizeof request;
    request.dwBuildNumber = 19045;
    EXPECT_TRUE(win::VerifyVersionInfoW(
        &request, win::VER_BUILDNUMBER,
        win::VerSetConditionMask(0, win::VER_BUILDNUMBER, win::VER_GREATER_EQUAL)));
    request.dwBuildNumber = 19046;
    EXPECT_FALSE(win::VerifyVersionInfoW(
        &request, win::VER_BUILDNUMBER,
        win::VerSetConditionMask(0, win::VER_BUILDNUMBER, win::VER_GREATER_EQUAL)));
    request.wProductType = win::VER_NT_WORKSTATION;
    EXPECT_TRUE(win::VerifyVersionInfoW(
        &request, win::VER_PRODUCT_TYPE,
        win::VerSetConditionMask(0, win::VER_PRODUCT_TYPE, win::VER_EQUAL)));
    // With VER_OR one shared suite bit is enough, with VER_AND all requested bits must be present.
    // The two answers together show that the machine has one of these suites but not both.
    request.wSuiteMask = win::VER_SUITE_SINGLEUSERTS | win::VER_SUITE_ENTERPRISE;
    EXPECT_TRUE(
        win::VerifyVersionInfoW(&request, win::VER_SUITENAME,
                                win::VerSetConditionMask(0, win::VER_SUITENAME, win::VER_OR)));
    EXPECT_FALSE(
        win::VerifyVersionInfoW(&request, win::VER_SUITENAME,
                                win::VerSetConditionMask(0, win::VER_SUITENAME, win::VER_AND)));

    win::SetLastError(0);
    // The arguments are refused in turn for naming no field, for having no conditions at all, and
    // for one field lacking its condition. A null request is told apart by a different error.
    EXPECT_FALSE(win::VerifyVersionInfoW(&request, 0, 1));
    EXPECT_EQ(win::GetLastError(), win::ERROR_BAD_ARGUMENTS);
    EXPECT_FALSE(win::VerifyVersionInfoW(&request, win::VER_MAJORVERSION, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_BAD_ARGUMENTS);
    EXPECT_FALSE(win::VerifyVersionInfoW(
        &request, win::VER_MAJORVERSION | win::VER_BUILDNUMBER,
        win::VerSetConditionMask(0, win::VER_MAJORVERSION, win::VER_GREATER_EQUAL)));
    EXPECT_EQ(win::GetLastError(), win::ERROR_BAD_ARGUMENTS) << "the build has no condition";
    EXPECT_FALSE(win::VerifyVersionInfoW(nullptr, 1, 1));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST_F(WindowsVersionRecordTest, ConditionMaskFields) {
    // Each field owns three bits of the mask, placed by the number of its flag bit: the minor
    // version is bit 0 and shifts by 0, the major is bit 1 and shifts by 3, the suite is bit 6 and
    // shifts by 18.
    EXPECT_EQ(win::VerSetConditionMask(0, win::VER_MINORVERSION, win::VER_EQUAL), 1u);
    EXPECT_EQ(win::VerSetConditionMask(0, win::VER_MAJORVERSION, win::VER_GREATER_EQUAL), 3u << 3);
    EXPECT_EQ(win::VerSetConditionMask(0, win::VER_SUITENAME, win::VER_OR), 7ull << 18);
    EXPECT_EQ(
        win::VerSetConditionMask(0, win::VER_MAJORVERSION | win::VER_MINORVERSION, win::VER_LESS),
        (4u << 3) | 4u);
    // A condition of 0 changes nothing, so the mask comes back as it went in.
    EXPECT_EQ(win::VerSetConditionMask(0x1F, win::VER_MINORVERSION, 0), 0x1Fu);
    // Merely or-ing the new condition in would give 7 | 1 = 7; clearing the three bits first gives
    // 1.
    EXPECT_EQ(win::VerSetConditionMask(0x7, win::VER_MINORVERSION, win::VER_EQUAL), 1u)
        << "a field's condition is replaced";
}

TEST_F(WindowsVersionRecordTest, TheProcessorIsTheMachines) {
    win::SYSTEM_INFO info{};
    win::GetNativeSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, win::PROCESSOR_ARCHITECTURE_AMD64);
    // The processor count and page size are checked only against lower bounds, so the test does
    // not depend on particular values.
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
    EXPECT_GT(info.dwPageSize, 0u);
    WindowsVersionRecord x86;
    x86.nativeMachine = 0x014C;
    ASSERT_EQ(win::machine::setWindowsVersion(x86), 0u);
    // The same structure is filled again, so the architecture must change from AMD64 to INTEL for
    // the check to pass.
    win::GetSystemInfo(&info);
    EXPECT_EQ(info.wProcessorArchitecture, win::PROCESSOR_ARCHITECTURE_INTEL);
    win::USHORT process = 1;
    win::USHORT native = 0;
    ASSERT_TRUE(win::IsWow64Process2(win::GetCurrentProcess(), &process, &native));
    EXPECT_EQ(native, 0x014C);
}

TEST_F(WindowsVersionRecordTest, LocaleCountryAndMeasureWithTheUsersOverrides) {
    win::WCHAR text[8] = {};
    // The result counts the terminator: "1" gives 2, "49" gives 3 and "505" gives 4.
    EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_ICOUNTRY, text, 8), 2);
    EXPECT_EQ(std::u16string(text), u"1");
    EXPECT_EQ(win::GetLocaleInfoW(0x0407, win::LOCALE_ICOUNTRY, text, 8), 3);
    EXPECT_EQ(std::u16string(text), u"49");
    EXPECT_EQ(win::GetLocaleInfoW(0x0407, win::LOCALE_IMEASURE, text, 8), 2);
    EXPECT_EQ(std::u16string(text), u"0");
    // A null buffer of size 0 asks only for the length needed.
    EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_IMEASURE, nullptr, 0), 2);

    // The override applies where the user's default locale is meant, whether by
    // LOCALE_USER_DEFAULT or by a null name. LOCALE_NOUSEROVERRIDE goes back to the locale's own
    // "1", hence the length 2.
    userText(u"Control Panel\\International", u"iCountry", u"505");
    EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_ICOUNTRY, text, 8), 4);
    EXPECT_EQ(std::u16string(text), u"505");
    EXPECT_EQ(win::GetLocaleInfoEx(nullptr, win::LOCALE_ICOUNTRY, text, 8), 4);
    EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT,
                                  win::LOCALE_ICOUNTRY | win::LOCALE_NOUSEROVERRIDE, text, 8),
              2);
    EXPECT_EQ(win::GetLocaleInfoW(0x0409, win::LOCALE_ICOUNTRY, text, 8), 2)
        << "an explicit locale has no user overrides";
    win::SetLastError(0);
    // "505" needs four characters with its terminator, so a buffer of three is refused.
    EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_ICOUNTRY, text, 3), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);

    ASSERT_TRUE(win::machine::setUserDefaultLocale(u"de-DE"));
    EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, win::LOCALE_ICOUNTRY, text, 8), 3);
    EXPECT_EQ(std::u16string(text), u"49") << "a new locale drops the old one's overrides";

    // These two failures must be told apart: a locale that is not served gives
    // ERROR_INVALID_PARAMETER, a type that is not served gives ERROR_INVALID_FLAGS.
    EXPECT_EQ(win::GetLocaleInfoW(0x0411, win::LOCALE_ICOUNTRY, text, 8), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(win::GetLocaleInfoW(win::LOCALE_USER_DEFAULT, 0x7777, text, 8), 0);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_FLAGS);
}

TEST_F(WindowsVersionRecordTest, HighContrastAndThemeAreTheUsersSettings) {
    win::HIGHCONTRASTW record{};
    record.cbSize = sizeof record;
    ASSERT_TRUE(win::SystemParametersInfoW(win::SPI_GETHIGHCONTRAST, sizeof record, &record, 0));
    EXPECT_EQ(record.dwFlags & win::HCF_HIGHCONTRASTON, 0u);
    EXPECT_NE(record.lpszDefaultScheme, nullptr);
    // The flags are stored as decimal text and must be read afresh by the next query, with no call
    // to announce the change.
    userText(u"Control Panel\\Accessibility\\HighContrast", u"Flags", u"127");
    ASSERT_TRUE(win::SystemParametersInfoW(win::SPI_GETHIGHCONTRAST, sizeof record, &record, 0));
    EXPECT_EQ(record.dwFlags, 127u);

    // The size argument still states the full structure, so this shows that the structure's own
    // cbSize is checked too.
    record.cbSize = 8;
    win::SetLastError(0);
    EXPECT_FALSE(win::SystemParametersInfoW(win::SPI_GETHIGHCONTRAST, sizeof record, &record, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(win::SystemParametersInfoW(0x9999, 0, nullptr, 0));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);

    EXPECT_TRUE(win::IsThemeActive());
    userText(u"Software\\Microsoft\\Windows\\CurrentVersion\\ThemeManager", u"ThemeActive", u"0");
    EXPECT_FALSE(win::IsThemeActive());
}

TEST_F(WindowsVersionRecordTest, TheNetBiosNameInTheExtendedForm) {
    win::WCHAR plain[16] = {};
    // The size is in characters. It goes in as the capacity and comes back as the length without
    // the terminator, which is why the strings below are built from it.
    win::DWORD plainSize = 16;
    ASSERT_TRUE(win::GetComputerNameW(plain, &plainSize));
    win::WCHAR name[16] = {};
    win::DWORD size = 16;
    ASSERT_TRUE(win::GetComputerNameExW(win::ComputerNameNetBIOS, name, &size));
    EXPECT_EQ(std::u16string(name, size), std::u16string(plain, plainSize));
    // Too small for the name, so the call must fail and give the size needed. That count includes
    // the terminator, hence plainSize + 1 below.
    size = 1;
    win::SetLastError(0);
    EXPECT_FALSE(win::GetComputerNameExW(win::ComputerNamePhysicalNetBIOS, name, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_MORE_DATA);
    EXPECT_EQ(size, plainSize + 1);
    EXPECT_FALSE(win::GetComputerNameExW(win::ComputerNameDnsFullyQualified, name, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

} // namespace
