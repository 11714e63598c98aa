// The spooler's printer drivers: the records of levels 1, 3 and 6 and their
// size protocol, the list of installed drivers, a queue switched to another
// driver, and drivers installed from packages staged in the driver store.
#include "platform/AccessRights.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/Machine.h"
#include "platform/spooler/PrinterDrivers.h"
#include "platform/spooler/PrinterHandles.h"

#include "support/BoundedChild.h"
#include "support/FirstSchemaSpoolerStore.h"
#include "support/FreshMachine.h"
#include "support/UserTokens.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace win;

// The Windows x64 layouts.
static_assert(sizeof(DRIVER_INFO_1W) == 8);
// The tests read these records by casting raw blocks, so the offsets must hold. The 4-byte
// cVersion is padded to 8, and nine pointers follow: 8 + 9 * 8 = 80. Six of them precede
// pDependentFiles, hence 8 + 6 * 8 = 56.
static_assert(sizeof(DRIVER_INFO_3W) == 80 && offsetof(DRIVER_INFO_3W, pName) == 8 &&
              offsetof(DRIVER_INFO_3W, pDependentFiles) == 56);
// Level 6 starts with the ten fields of level 3, then adds a pointer at 80, which puts the date at
// 88. Because of this shared start a level 6 block can also be read as DRIVER_INFO_3W.
static_assert(sizeof(DRIVER_INFO_6W) == 136 && offsetof(DRIVER_INFO_6W, ftDriverDate) == 88 &&
              offsetof(DRIVER_INFO_6W, dwlDriverVersion) == 96 &&
              offsetof(DRIVER_INFO_6W, pszProvider) == 128);

// Splits a list of strings that each end in a null, with one more null after the last. A null
// pointer gives an empty vector. For "ab", "c" the pointer moves on by 3, then by 2, and stops at
// the closing null.
std::vector<std::u16string> multiString(const char16_t* list) {
    std::vector<std::u16string> items;
    // The step runs after the body, so items.back() is the string just read and the + 1 skips its
    // terminator.
    for (; list != nullptr && *list != 0; list += items.back().size() + 1) {
        items.emplace_back(list);
    }
    return items;
}

// A driver with nearly every field filled, so that a field mixed up with another shows in the
// records. The help file and the monitor are left unset, to see how absent texts are answered.
machine::PrinterDriver kelvoV4() {
    machine::PrinterDriver driver;
    driver.name = u"Kelvo Universal V4";
    driver.version = 4;
    driver.driverPath = u"mxdwdrv.dll";
    driver.dataFile = u"KL-Model.gpd";
    driver.configFile = u"PrintConfig.dll";
    // The second file lies in a subfolder, which must survive in the full path the record gives.
    driver.dependentFiles = {u"KL-Manifest.INI", u"amd64\\KL-PipelineConfig.xml"};
    driver.defaultDataType = u"XPS2GDI";
    driver.previousNames = {u"Kelvo Old", u"Kelvo Older"};
    driver.manufacturer = u"Kelvo";
    driver.oemUrl = u"https://kelvo.example";
    driver.hardwareId = u"kelvo_universal";
    driver.provider = u"Kelvo Inc.";
    // All eight bytes differ, so swapped halves would show when the date is split into two DWORDs.
    driver.driverDate = 0x01D2'3456'789A'BCDEULL;
    driver.driverVersion = 0x0006'0002'0000'0001ULL;
    // These six bytes should turn up behind the public part of a queue's device mode.
    driver.devModePrivate = {1, 2, 3, 4, 5, 6};
    return driver;
}

// The least a package accepts in these tests: a name and a driver file. The other fields keep
// their defaults, which put the driver in the x64 environment.
machine::PrinterDriver classic(std::u16string name) {
    machine::PrinterDriver driver;
    driver.name = std::move(name);
    driver.driverPath = u"unidrv.dll";
    return driver;
}

// Helpers for opening a queue and fetching records. They report failures with EXPECT, so a test
// goes on after one, and the caller closes the handle it gets.
class SpoolerDrivers : public corvane::testing::FreshMachineTest {
protected:
    // The name is taken by value because OpenPrinterW wants a writable string. On failure the
    // returned handle may be null.
    static HANDLE open(std::u16string name, DWORD access = PRINTER_ALL_ACCESS) {
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
        HANDLE printer = nullptr;
        EXPECT_TRUE(OpenPrinterW(name.data(), &printer, &defaults)) << GetLastError();
        return printer;
    }
    // The record of the level, fetched by the size protocol.
    static std::vector<BYTE> driverRecord(HANDLE printer, DWORD level) {
        // Asks three times: with no buffer to learn the size, with one byte too few, which must
        // still be refused, and with the exact size. The record's pointers lead into the block
        // itself, so they hold only while this vector's storage lives; a copy of the vector would
        // still point into the old one.
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, level, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> block(needed);
        EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, level, block.data(), needed - 1, &needed))
            << "one byte short";
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        EXPECT_TRUE(GetPrinterDriverW(printer, nullptr, level, block.data(), needed, &needed))
            << GetLastError();
        return block;
    }
    // A null environment is passed on as null and lists the drivers of the default one. Otherwise
    // the text is copied first, as the call takes a writable string.
    static std::vector<std::u16string> installedNames(const char16_t* environment = nullptr) {
        std::u16string wanted = environment != nullptr ? environment : u"";
        LPWSTR env = environment != nullptr ? wanted.data() : nullptr;
        DWORD needed = 0;
        DWORD returned = 9;
        // Success without a buffer can only mean that there is nothing to list, so the size must
        // be 0 as well.
        if (EnumPrinterDriversW(nullptr, env, 1, nullptr, 0, &needed, &returned)) {
            EXPECT_EQ(needed, 0u);
            return {};
        }
        EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
        std::vector<BYTE> block(needed);
        EXPECT_TRUE(EnumPrinterDriversW(nullptr, env, 1, block.data(), needed, &needed, &returned));
        std::vector<std::u16string> names;
        // The level 1 records stand in a row at the start of the block, one pointer each, and the
        // names are copied out before the block goes.
        for (DWORD i = 0; i < returned; ++i) {
            names.emplace_back(reinterpret_cast<const DRIVER_INFO_1W*>(block.data())[i].pName);
        }
        return names;
    }
};

TEST_F(SpoolerDrivers, AnswersTheQueuesDriverAtLevelsOneThreeAndSix) {
    std::u16string folder;
    ASSERT_EQ(machine::installPrinterDrivers(
                  {u"kl6v4.inf", {{u"KL-Manifest.INI", "[x]"}}, {kelvoV4()}}, &folder),
              0u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the folder name is left open.
    EXPECT_EQ(
        folder.rfind(u"C:\\Windows\\System32\\DriverStore\\FileRepository\\kl6v4.inf_amd64_", 0),
        0u)
        << std::string(folder.begin(), folder.end());
    // The queue names the driver in lower case; the lookup ignores case, and the record gives the
    // name as installed.
    ASSERT_EQ(machine::addLocalPrinter({u"Office", u"kelvo universal v4", u"USB001", 0}), 0u);
    HANDLE printer = open(u"Office");

    const std::vector<BYTE> one = driverRecord(printer, 1);
    EXPECT_EQ(std::u16string(reinterpret_cast<const DRIVER_INFO_1W*>(one.data())->pName),
              u"Kelvo Universal V4");

    // Both levels go through the same checks, since the level 6 record begins with the level 3
    // one.
    for (const DWORD level : {3u, 6u}) {
        const std::vector<BYTE> block = driverRecord(printer, level);
        const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
        EXPECT_EQ(info->cVersion, 4u);
        EXPECT_EQ(std::u16string(info->pEnvironment), u"Windows x64");
        // The driver gave a bare file name; the record gives the full path in the package's folder
        // in the driver store.
        EXPECT_EQ(std::u16string(info->pDriverPath), folder + u"\\mxdwdrv.dll");
        EXPECT_EQ(std::u16string(info->pDataFile), folder + u"\\KL-Model.gpd");
        EXPECT_EQ(std::u16string(info->pConfigFile), folder + u"\\PrintConfig.dll");
        EXPECT_EQ(std::u16string(info->pHelpFile), u"");
        EXPECT_EQ(multiString(info->pDependentFiles),
                  (std::vector<std::u16string>{folder + u"\\KL-Manifest.INI",
                                               folder + u"\\amd64\\KL-PipelineConfig.xml"}));
        // A missing monitor is a null pointer, whereas the missing help file above is an empty
        // string.
        EXPECT_EQ(info->pMonitorName, nullptr);
        EXPECT_EQ(std::u16string(info->pDefaultDataType), u"XPS2GDI");
        // Every file it names is there.
        for (const std::u16string& file : multiString(info->pDependentFiles)) {
            EXPECT_NE(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        EXPECT_NE(GetFileAttributesW(info->pDriverPath), INVALID_FILE_ATTRIBUTES);
    }
    const std::vector<BYTE> six = driverRecord(printer, 6);
    const auto* info = reinterpret_cast<const DRIVER_INFO_6W*>(six.data());
    EXPECT_EQ(multiString(info->pszzPreviousNames),
              (std::vector<std::u16string>{u"Kelvo Old", u"Kelvo Older"}));
    // The 64-bit date 0x01D23456789ABCDE is split into its low half, 0x789ABCDE, and its high
    // half, 0x01D23456.
    EXPECT_EQ(info->ftDriverDate.dwLowDateTime, 0x789ABCDEu);
    EXPECT_EQ(info->ftDriverDate.dwHighDateTime, 0x01D23456u);
    EXPECT_EQ(info->dwlDriverVersion, 0x0006'0002'0000'0001ULL);
    EXPECT_EQ(std::u16string(info->pszMfgName), u"Kelvo");
    EXPECT_EQ(std::u16string(info->pszOEMUrl), u"https://kelvo.example");
    EXPECT_EQ(std::u16string(info->pszHardwareID), u"kelvo_universal");
    EXPECT_EQ(std::u16string(info->pszProvider), u"Kelvo Inc.");
    // The texts lie inside the block.
    const auto* end = reinterpret_cast<const char16_t*>(six.data() + six.size());
    // The pointer is moved to the text's terminator; strictly less than the end means that the
    // terminator lies inside the block too.
    EXPECT_LT(info->pszProvider + std::u16string(info->pszProvider).size(), end);
    ClosePrinter(printer);
}

TEST_F(SpoolerDrivers, RefusesWhatItCannotAnswer) {
    ASSERT_EQ(machine::installPrinterDrivers({u"classic.inf", {}, {classic(u"Classic")}}), 0u);
    // A local printer may be added with a driver nobody installed; the lack shows only when the
    // driver is asked for.
    ASSERT_EQ(machine::addLocalPrinter({u"Orphan", u"Never Installed", u"USB001", 0}), 0u);
    ASSERT_EQ(machine::addLocalPrinter({u"Office", u"Classic", u"USB001", 0}), 0u);
    HANDLE orphan = open(u"Orphan");
    HANDLE office = open(u"Office");
    std::u16string arm = u"Windows ARM64";
    DWORD needed = 0;
    // Each case passes no buffer. A query that was accepted would therefore fail with
    // ERROR_INSUFFICIENT_BUFFER, so the errors listed show that these checks come before the size
    // is considered.
    struct Case {
        const char* what;
        HANDLE printer;
        LPWSTR environment;
        DWORD level;
        DWORD error;
    } const cases[] = {
        {"a driver that is not installed", orphan, nullptr, 3, ERROR_UNKNOWN_PRINTER_DRIVER},
        {"another environment", office, arm.data(), 3, ERROR_UNKNOWN_PRINTER_DRIVER},
        {"level 2", office, nullptr, 2, ERROR_INVALID_LEVEL},
        {"a handle that is none", reinterpret_cast<HANDLE>(0x1234), nullptr, 1,
         ERROR_INVALID_HANDLE},
    };
    for (const Case& each : cases) {
        EXPECT_FALSE(
            GetPrinterDriverW(each.printer, each.environment, each.level, nullptr, 0, &needed))
            << each.what;
        EXPECT_EQ(GetLastError(), each.error) << each.what;
    }
    // There is nowhere to put the needed size, which is an error of its own even for a valid
    // handle and level.
    EXPECT_FALSE(GetPrinterDriverW(office, nullptr, 1, nullptr, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

    machine::clearSpoolerCallLog();
    // The next call fails with the given error in place of the usual ERROR_INSUFFICIENT_BUFFER,
    // and still counts as a call.
    machine::failNextCalls("GetPrinterDriverW", ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_FALSE(GetPrinterDriverW(office, nullptr, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    EXPECT_EQ(machine::spoolerCallCount("GetPrinterDriverW"), 1u);
    ClosePrinter(orphan);
    ClosePrinter(office);
}

// The package b.inf goes in before a.inf, so an alphabetical list would give Alpha first and fail.
TEST_F(SpoolerDrivers, ListsTheInstalledDriversInTheOrderTheyCame) {
    EXPECT_TRUE(installedNames().empty());
    // One package can carry drivers for several environments. This one must stay out of the x64
    // list.
    machine::PrinterDriver arm = classic(u"Arm Classic");
    arm.environment = u"Windows ARM64";
    ASSERT_EQ(machine::installPrinterDrivers({u"b.inf", {}, {classic(u"Beta"), arm}}), 0u);
    ASSERT_EQ(machine::installPrinterDrivers({u"a.inf", {}, {classic(u"Alpha")}}), 0u);
    // Staged only: not listed.
    ASSERT_EQ(machine::stagePrinterDriverPackage({u"c.inf", {}, {classic(u"Gamma")}}), 0u);
    EXPECT_EQ(installedNames(), (std::vector<std::u16string>{u"Beta", u"Alpha"}));
    EXPECT_EQ(installedNames(u"windows arm64"), (std::vector<std::u16string>{u"Arm Classic"}));
    // "All" joins the environments and keeps the order of installation across them.
    EXPECT_EQ(installedNames(u"All"),
              (std::vector<std::u16string>{u"Beta", u"Arm Classic", u"Alpha"}));

    DWORD needed = 0;
    DWORD returned = 0;
    // Another server's name is refused outright, not answered with the local list.
    std::u16string server = u"\\\\OTHER";
    EXPECT_FALSE(EnumPrinterDriversW(server.data(), nullptr, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 4, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_LEVEL);
    machine::failNextCalls("EnumPrinterDriversW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(EnumPrinterDriversW(nullptr, nullptr, 1, nullptr, 0, &needed, &returned));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// The queue starts with a driver that isn't installed. A switch must name an installed driver or
// the one already set, and a successful one gives the queue the new driver's device mode.
TEST_F(SpoolerDrivers, AQueueTakesOnlyAnInstalledDriverAndItsDeviceMode) {
    ASSERT_EQ(machine::installPrinterDrivers({u"kl6v4.inf", {}, {kelvoV4()}}), 0u);
    ASSERT_EQ(machine::addLocalPrinter({u"Office", u"Old Driver", u"USB001", 0}), 0u);
    HANDLE printer = open(u"Office");
    // Reads the queue's current level 2 record. The first call is made only for the size, so its
    // failure isn't checked.
    auto level2 = [&] {
        DWORD needed = 0;
        GetPrinterW(printer, 2, nullptr, 0, &needed);
        std::vector<BYTE> block(needed);
        EXPECT_TRUE(GetPrinterW(printer, 2, block.data(), needed, &needed));
        return block;
    };
    // Sends the queue's own record back with only the driver name changed. The name points into
    // the parameter, which lives until SetPrinterW has returned. The device mode and security
    // descriptor are nulled so that the old ones aren't sent along.
    auto switchTo = [&](std::u16string driver) {
        std::vector<BYTE> block = level2();
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
        info->pDriverName = driver.data();
        info->pDevMode = nullptr;
        info->pSecurityDescriptor = nullptr;
        return SetPrinterW(printer, 2, block.data(), 0);
    };

    // A handle that may only print switches nothing.
    {
        // The record is read through the full-access handle, so the refusal can come only from the
        // rights of the handle that sets it.
        HANDLE printOnly = open(u"Office", PRINTER_ACCESS_USE);
        std::vector<BYTE> block = level2();
        std::u16string driver = u"Kelvo Universal V4";
        auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
        info->pDriverName = driver.data();
        info->pDevMode = nullptr;
        info->pSecurityDescriptor = nullptr;
        EXPECT_FALSE(SetPrinterW(printOnly, 2, block.data(), 0));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        ClosePrinter(printOnly);
    }
    // The name the queue has already is kept, installed or not.
    ASSERT_TRUE(switchTo(u"Old Driver")) << GetLastError();
    EXPECT_FALSE(switchTo(u"Not Installed"));
    EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTER_DRIVER);
    // The block is a temporary, so the name is copied into a string before the block is destroyed.
    // The refused switch left it unchanged.
    EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(level2().data())->pDriverName),
              u"Old Driver");

    ASSERT_TRUE(switchTo(u"Kelvo Universal V4")) << GetLastError();
    const std::vector<BYTE> block = level2();
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
    EXPECT_EQ(std::u16string(info->pDriverName), u"Kelvo Universal V4");
    const DEVMODEW* devMode = info->pDevMode;
    ASSERT_NE(devMode, nullptr);
    // The device mode carries the queue's name, not the driver's.
    EXPECT_EQ(std::u16string(devMode->dmDeviceName), u"Office");
    EXPECT_EQ(devMode->dmSize, 220u);
    ASSERT_EQ(devMode->dmDriverExtra, 6u);
    // The driver's private bytes follow the public part, so they start at dmSize: bytes 220 to 225
    // for the six set in kelvoV4.
    const auto* privateBytes = reinterpret_cast<const BYTE*>(devMode) + devMode->dmSize;
    EXPECT_EQ(std::vector<BYTE>(privateBytes, privateBytes + 6),
              (std::vector<BYTE>{1, 2, 3, 4, 5, 6}));
    ClosePrinter(printer);
}

// Staging puts a package in the store and installing makes its driver available; the test checks
// that the first doesn't bring about the second. Until a package is staged, there is nothing to
// install from.
TEST_F(SpoolerDrivers, InstallsFromPackagesStagedInTheDriverStore) {
    EXPECT_EQ(InstallPrinterDriverFromPackageW(nullptr, nullptr, u"Kelvo Universal V4", nullptr, 0),
              HRESULT_FROM_WIN32(ERROR_UNKNOWN_PRINTER_DRIVER));
    std::u16string folder;
    ASSERT_EQ(machine::stagePrinterDriverPackage({u"kl6v4.inf", {}, {kelvoV4()}}, &folder), 0u);
    // The same package with the same contents is refused. Further down, the same INF name with a
    // changed driver is accepted, so the name alone doesn't make a duplicate.
    EXPECT_EQ(machine::stagePrinterDriverPackage({u"kl6v4.inf", {}, {kelvoV4()}}),
              ERROR_ALREADY_EXISTS);
    EXPECT_NE(GetFileAttributesW((folder + u"\\kl6v4.inf").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(installedNames().empty());

    const std::u16string otherInf = u"C:\\Windows\\INF\\other.inf";
    // Apart from the one argument named in each row, the call would succeed, as the package is
    // staged by now.
    const struct {
        const char* what;
        LPCWSTR server;
        LPCWSTR inf;
        LPCWSTR driver;
        DWORD flags;
        HRESULT result;
    } refused[] = {
        {"no driver name", nullptr, nullptr, nullptr, 0, E_INVALIDARG},
        {"unknown flags", nullptr, nullptr, u"Kelvo Universal V4", 4, E_INVALIDARG},
        {"a server", u"\\\\OTHER", nullptr, u"Kelvo Universal V4", 0,
         HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
        {"another package's INF", nullptr, otherInf.c_str(), u"Kelvo Universal V4", 0,
         HRESULT_FROM_WIN32(ERROR_UNKNOWN_PRINTER_DRIVER)},
    };
    for (const auto& each : refused) {
        EXPECT_EQ(InstallPrinterDriverFromPackageW(each.server, each.inf, each.driver, nullptr,
                                                   each.flags),
                  each.result)
            << each.what;
    }
    // Only those who administer the print server install drivers.
    for (int who = 0; who < 3; ++who) {
        // The thread takes on the identity for one round only; the scoped object gives it back at
        // the end of each pass, before the install that must succeed.
        const auto refusedIdentity =
            who == 0   ? machine::ScopedThreadIdentity::asLinuxUser(corvane::testing::kNobodyUid)
            : who == 1 ? machine::ScopedThreadIdentity::asLocalService()
                       : machine::ScopedThreadIdentity::asAnonymous();
        EXPECT_EQ(
            InstallPrinterDriverFromPackageW(nullptr, nullptr, u"Kelvo Universal V4", nullptr, 0),
            E_ACCESSDENIED)
            << who;
    }
    // None of the refused calls left a driver behind.
    EXPECT_TRUE(installedNames().empty());

    // The refused installs above were logged too, so without this the count below would not be 1.
    machine::clearSpoolerCallLog();
    // The file was staged as kl6v4.inf; the upper-case path and the lower-case driver name show
    // that both are matched without regard to case.
    const std::u16string inf = folder + u"\\KL6V4.INF";
    EXPECT_EQ(InstallPrinterDriverFromPackageW(nullptr, inf.c_str(), u"kelvo universal v4", nullptr,
                                               IPDFP_COPY_ALL_FILES),
              S_OK);
    EXPECT_EQ(machine::spoolerCallCount("InstallPrinterDriverFromPackageW"), 1u);
    EXPECT_EQ(installedNames(), (std::vector<std::u16string>{u"Kelvo Universal V4"}));

    // A newer package of the driver replaces it, once installed.
    machine::PrinterDriver newer = kelvoV4();
    // A different data file tells the two packages apart, both when staging and in the record read
    // at the end.
    newer.dataFile = u"KL-Model2.gpd";
    ASSERT_EQ(machine::stagePrinterDriverPackage({u"kl6v4.inf", {}, {newer}}), 0u);
    {
        // The system account may install drivers too, and naming the x64 environment outright
        // works like passing null.
        const auto system = machine::ScopedThreadIdentity::asSystem();
        EXPECT_EQ(InstallPrinterDriverFromPackageW(nullptr, nullptr, u"Kelvo Universal V4",
                                                   u"Windows x64", 0),
                  S_OK);
    }
    // Still one entry: the newer driver took the place of the older one.
    EXPECT_EQ(installedNames(), (std::vector<std::u16string>{u"Kelvo Universal V4"}));
    ASSERT_EQ(machine::addLocalPrinter({u"Office", u"Kelvo Universal V4", u"USB001", 0}), 0u);
    HANDLE printer = open(u"Office");
    const std::vector<BYTE> block = driverRecord(printer, 3);
    // The newer package's folder wasn't asked for, so only the file name is looked for in the
    // path.
    EXPECT_NE(std::u16string(reinterpret_cast<const DRIVER_INFO_3W*>(block.data())->pDataFile)
                  .find(u"KL-Model2.gpd"),
              std::u16string::npos);
    ClosePrinter(printer);

    // The Win32 error comes back as an HRESULT: code 5 becomes 0x80070005, which is
    // E_ACCESSDENIED.
    machine::failNextCalls("InstallPrinterDriverFromPackageW", ERROR_ACCESS_DENIED);
    EXPECT_EQ(InstallPrinterDriverFromPackageW(nullptr, nullptr, u"Kelvo Universal V4", nullptr, 0),
              E_ACCESSDENIED);
}

TEST_F(SpoolerDrivers, RefusesPackagesItCannotStage) {
    // Starts each case from a fresh package that would be accepted and lets the caller spoil one
    // thing, so the error can come only from that change.
    auto with = [](auto change) {
        machine::DriverPackage package{u"p.inf", {}, {classic(u"Classic")}};
        change(package);
        return machine::stagePrinterDriverPackage(package);
    };
    // The packages are staged while this table is being built; the loop below only compares the
    // results.
    const struct {
        const char* what;
        DWORD error;
    } cases[] = {
        {"version 5", with([](auto& p) { p.drivers[0].version = 5; })},
        {"no name", with([](auto& p) { p.drivers[0].name.clear(); })},
        {"no drivers", with([](auto& p) { p.drivers.clear(); })},
        {"a file above the package", with([](auto& p) { p.drivers[0].driverPath = u"..\\x.dll"; })},
        {"an absolute file", with([](auto& p) {
             // Here the path that leaves the package is in its own file list, not in a driver's
             // fields.
             p.files = {{u"\\Windows\\x.dll", ""}};
         })},
        {"an INF in a folder", with([](auto& p) { p.infName = u"sub\\p.inf"; })},
        {"a device mode too small", with([](auto& p) { p.drivers[0].devModeSize = 20; })},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(each.error, ERROR_INVALID_PARAMETER) << each.what;
    }
    // Looks through every environment, so a driver left under any of them would show.
    EXPECT_TRUE(installedNames(u"all").empty());
}

// Four processes install the same package five times each, while this one keeps reading a file of
// it. All twenty installs must succeed and leave a single driver.
TEST_F(SpoolerDrivers, ProcessesInstallingOnePackageAtOnceInstallItOnce) {
    // Large enough that a reader could catch the file half written if an install rewrote it in
    // place.
    const std::string manifest(64 * 1024, 'm');
    const machine::DriverPackage package{
        u"kl6v4.inf", {{u"KL-Manifest.INI", manifest}}, {kelvoV4()}};
    std::u16string folder;
    // Staged before the fork, so the file is there from the first read. Installing a package that
    // is already staged is no error, unlike staging it again.
    ASSERT_EQ(machine::stagePrinterDriverPackage(package, &folder), 0u);
    // The store gives a Windows path, so its last part, after the final backslash, is put under
    // the machine's folder on the host. Copying char16_t to char works because the name is ASCII.
    const std::filesystem::path manifestFile =
        machineFolder() / "drive_c" / "Windows" / "System32" / "DriverStore" / "FileRepository" /
        std::string(folder.begin() + folder.rfind(u'\\') + 1, folder.end()) / "KL-Manifest.INI";
    constexpr int kChildren = 4;
    std::vector<pid_t> children;
    for (int i = 0; i < kChildren; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child reports through its exit status and leaves by _exit, so it never runs the
        // test's teardown or the rest of the tests. The loop stops at the first error.
        if (child == 0) {
            DWORD error = 0;
            for (int round = 0; round < 5 && error == 0; ++round) {
                error = machine::installPrinterDrivers(package);
            }
            ::_exit(error == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    // Meanwhile the staged file always reads whole.
    for (int read = 0; read < 200; ++read) {
        std::ifstream in(manifestFile, std::ios::binary);
        const std::string seen((std::istreambuf_iterator<char>(in)), {});
        // A file that is missing for a moment reads as size 0 and fails here just like a partial
        // one.
        ASSERT_EQ(seen.size(), manifest.size()) << "read " << read;
    }
    for (const pid_t child : children) {
        // The wait is bounded, so children that block each other fail the test instead of hanging
        // it.
        EXPECT_EQ(corvane::testing::waitBounded(child, std::chrono::seconds(60)), 0);
    }
    EXPECT_EQ(installedNames(), (std::vector<std::u16string>{u"Kelvo Universal V4"}));
}

// A store made before drivers were kept gets their tables and keeps its
// queues, which then take installed drivers.
TEST(SpoolerDriversSchema, AnOlderStoreIsTakenUp) {
    // A plain test with its own folder, because the old store has to be in place before the first
    // call that uses the machine.
    corvane::testing::ScopedMachineFolder folder;
    // A fatal failure inside the helper would only leave the helper; the macro makes it end this
    // test too.
    ASSERT_NO_FATAL_FAILURE(corvane::testing::writeFirstSchemaSpoolerStore(
        folder.path(),
        "INSERT INTO printers(name, folded, driver) VALUES('Old Printer', 'OLD PRINTER',"
        " 'Kelvo Universal V4');"));

    ASSERT_EQ(machine::installPrinterDrivers({u"kl6v4.inf", {}, {kelvoV4()}}), 0u);
    // The stored row holds the name folded to upper case, which lets the lower-case spelling find
    // the queue.
    std::u16string name = u"old printer";
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr)) << GetLastError();
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(printer, nullptr, 1, nullptr, 0, &needed));
    std::vector<BYTE> block(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer, nullptr, 1, block.data(), needed, &needed));
    // The old row named this driver before it was installed; the queue finds it now without being
    // changed.
    EXPECT_EQ(std::u16string(reinterpret_cast<const DRIVER_INFO_1W*>(block.data())->pName),
              u"Kelvo Universal V4");
    ClosePrinter(printer);
}

} // namespace
