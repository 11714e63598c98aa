// The driver behind a queue: its record and its failures, the dependent-file
// searches, the manifest's platform, the KBDS marker, printer-data strings,
// the platform's conversion filters, the installed drivers, and whether a
// queue is this family's.
#include "printing/PrintDriver.h"

#include "errors/ExceptionClasses.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/PrivateProfile.h"
#include "platform/registry/Registry.h"
#include "printing/Printer.h"
#include "system/desktop/WindowsDesktopUtilities.h"

#include "printing/drivers/DriverQueueFixture.h"
#include "support/CaptureException.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;
using corvane::testing::captureException;

// Exercises the driver queries on queues that the shared fixture installs, opens and closes. Most
// tests install a package, open a queue on its driver and compare what the query finds in the
// driver record, the package files or the printer data. Failures are injected by arming a named
// system call, which shows where an error is raised as an exception and where it turns into an
// empty or false answer. The last tests use a derived fixture to check how a queue is recognised
// by this library's own file name among its driver's files.
std::u16string lower(std::u16string text) {
    for (char16_t& unit : text) {
        // Only ASCII letters change: A is 65 and becomes 97, which is a. Other characters stay as
        // they are, which is enough for the paths compared here.
        if (unit >= u'A' && unit <= u'Z') {
            unit = static_cast<char16_t>(unit + 32);
        }
    }
    return text;
}

// Copies the characters up to the first zero, so that comparisons and failure messages work on a
// standard string.
std::u16string text(const CXString& value) {
    return std::u16string(static_cast<const WCHAR*>(value));
}

class PrintDriverTest : public corvane::testing::DriverQueueFixture {
protected:
    // The standard V4 package of these tests. Its names mix upper and lower case, and the manifest
    // sits one folder deeper than the other files, so that searches have to cope with both.
    machine::PrinterDriver v4(std::u16string name = u"Kelvo V4") {
        return driver(std::move(name), 4,
                      {u"KL-Filters.dll", u"amd64\\KL-Manifest.INI", u"KL-PipelineConfig.xml"});
    }
};

TEST_F(PrintDriverTest, AnInvalidHandleIsRefusedWithItsText) {
    // Null and INVALID_HANDLE_VALUE are both refused, with the same text and type code, before any
    // record is handed out.
    for (HANDLE printer : {HANDLE{nullptr}, INVALID_HANDLE_VALUE}) {
        PrintDriver driver;
        const auto caught = captureException<CPExceptionPrintDriverFailure>(
            [&] { driver.GetDriverInfo(printer, 3); });
        ASSERT_TRUE(caught);
        EXPECT_STREQ(caught->getExceptionMessage(),
                     "PrinterDriver::GetDriverInfo(HANDLE, DWORD): Printer handle is invalid!");
        EXPECT_EQ(caught->getExceptionTypeByNumericCode(), 17);
    }
}

TEST_F(PrintDriverTest, HandsOutTheRecordAndRaisesWhenTheSpoolerFails) {
    const std::u16string folder = install(v4());
    HANDLE printer = queue(u"Office", u"Kelvo V4");
    // Adding and opening a queue works although its driver is missing; the error appears only when
    // the driver is asked for.
    HANDLE orphan = queue(u"Orphan", u"Not Installed");
    PrintDriver driver;
    // The result is untyped, and the level decides its layout: level 3 must be read as
    // DRIVER_INFO_3W.
    const auto* info = static_cast<const DRIVER_INFO_3W*>(driver.GetDriverInfo(printer, 3));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->cVersion, 4u);
    EXPECT_EQ(text(info->pName), u"Kelvo V4");

    const auto missing =
        captureException<CPExceptionPrintDriverFailure>([&] { driver.GetDriverInfo(orphan, 3); });
    ASSERT_TRUE(missing);
    EXPECT_THAT(missing->getExceptionMessage(),
                ::testing::StartsWith("PrintDriver::GetDriverInfo(HANDLE, DWORD): Unable to get "
                                      "size of PRINTER_INFO_3 do to Windows error "));
    EXPECT_EQ(missing->getLastErrorValue(), ERROR_UNKNOWN_PRINTER_DRIVER);

    // The fetch after the size query fails with ERROR_INVALID_DATA: raised
    // like any other failure, nothing handed out.
    int calls = 0;
    // The reaction runs ahead of the call it watches, so arming the failure at count 2 hits that
    // same call: the size query succeeds and the fetch fails. The counter is declared first
    // because the lambda refers to it and must not outlive it.
    machine::ScopedSpoolerReaction secondFails("GetPrinterDriverW", [&] {
        if (++calls == 2) {
            machine::failNextCalls("GetPrinterDriverW", ERROR_INVALID_DATA);
        }
    });
    const auto invalidData =
        captureException<CPExceptionPrintDriverFailure>([&] { driver.GetDriverInfo(printer, 6); });
    ASSERT_TRUE(invalidData);
    EXPECT_EQ(invalidData->getLastErrorValue(), ERROR_INVALID_DATA);
    // Exactly two calls, so the failed fetch was not tried again.
    EXPECT_EQ(calls, 2);
}

TEST_F(PrintDriverTest, NamesTheDriverAndKnowsTheClassDriverByItsExactName) {
    install(driver(u"Universal Print Class Driver", 4, {}));
    // The queue names its driver in lower case and still resolves to the installed one. The name
    // read back is the driver's own spelling, not the queue's.
    HANDLE classQueue = queue(u"Class", u"universal print class driver");
    HANDLE orphan = queue(u"Orphan", u"Not Installed");
    // This local hides the fixture's driver() method, which is why the later install has to
    // qualify it with the class name.
    PrintDriver driver;
    EXPECT_EQ(text(driver.GetDriverName(classQueue)), u"Universal Print Class Driver");
    EXPECT_TRUE(driver.IsUniversalPrintClassDriver(classQueue));
    // Unlike GetDriverInfo, the name query does not throw for a missing driver or a null handle
    // but gives an empty text.
    EXPECT_EQ(text(driver.GetDriverName(orphan)), u"");
    EXPECT_EQ(text(driver.GetDriverName(nullptr)), u"");
    EXPECT_FALSE(driver.IsUniversalPrintClassDriver(orphan));
    // A driver of that name in other case takes its place: no longer the
    // class driver by name.
    install(PrintDriverTest::driver(u"Universal print class driver", 4, {}));
    EXPECT_FALSE(driver.IsUniversalPrintClassDriver(classQueue));
}

TEST_F(PrintDriverTest, FindsDependentFilesWithoutRegardToCaseInLowerCase) {
    const std::u16string v4Folder = install(v4());
    const std::u16string v3Folder = install(driver(u"Kelvo V3", 3, {u"KL-Manifest.INI"}));
    HANDLE v4Queue = queue(u"V4", u"Kelvo V4");
    HANDLE v3Queue = queue(u"V3", u"Kelvo V3");
    // The search text and the file name differ in case, and the whole path comes back in lower
    // case. Callers must not compare it with the original spelling.
    EXPECT_EQ(text(PrintDriver::GetV4DriverFileContaining(v4Queue, u"-MANIFEST.ini")),
              lower(v4Folder + u"\\amd64\\KL-Manifest.INI"));
    EXPECT_EQ(text(PrintDriver::GetV4DriverPipelineConfigFile(v4Queue)),
              lower(v4Folder + u"\\KL-PipelineConfig.xml"));
    // The folder is the manifest's, amd64, and not the one above it where the pipeline
    // configuration lies. It ends in a backslash, so a file name can be appended directly.
    EXPECT_EQ(text(PrintDriver::GetV4DriverFolderInDriverStore(v4Queue)),
              lower(v4Folder + u"\\amd64\\"));
    EXPECT_EQ(text(PrintDriver::GetV4DriverFileContaining(v4Queue, u"-nothing")), u"");
    // A version-3 driver is no V4 driver, though its files are found.
    EXPECT_FALSE(PrintDriver::IsV4Driver(v3Queue));
    EXPECT_TRUE(PrintDriver::IsV4Driver(v4Queue));
    EXPECT_EQ(text(PrintDriver::GetV4DriverFileContaining(v3Queue, u"-manifest.ini")), u"");
    EXPECT_EQ(text(PrintDriver::GetDriverDependentFileFullPath(v3Queue, u"-manifest.ini")),
              lower(v3Folder + u"\\KL-Manifest.INI"));
    EXPECT_EQ(text(PrintDriver::GetV4DriverFolderInDriverStore(v3Queue)), u"");

    DRIVER_INFO_3W record{};
    // The path has 27 characters, and with its zero 28 units. The explicit count keeps that zero
    // inside the string, and the one appended after it ends the list of strings.
    std::u16string files = std::u16string(u"C:\\A\\\"Quoted\\X-Manifest.ini\0", 28) + u'\0';
    record.cVersion = 4;
    record.pDependentFiles = files.data();
    EXPECT_EQ(text(PrintDriver::GetV4DriverFileContaining(&record, u"-manifest.ini")),
              u"c:\\a\\\"quoted\\x-manifest.ini");
    record.pDependentFiles = nullptr;
    EXPECT_EQ(text(PrintDriver::GetV4DriverFileContaining(&record, u"-manifest.ini")), u"");
    // The cast picks the overload that takes a record; a null record gives an empty text like a
    // null file list.
    EXPECT_EQ(text(PrintDriver::GetV4DriverFileContaining(static_cast<DRIVER_INFO_3W*>(nullptr),
                                                          u"-manifest.ini")),
              u"");
}

TEST_F(PrintDriverTest, AManifestIsTheFamilysByItsPlatformIgnoringCase) {
    const struct {
        const char* manifest;
        bool compatible;
    } cases[] = {
        {"[KL-Private]\r\nDriverPlatform=KL6P2.0\r\n", true},
        {"[kl-private]\r\ndriverplatform = kl6p2.0\r\n", true},
        {"[KL-Private]\r\nDriverPlatform=KL6P2.1\r\n", false},
        {"[Other]\r\nDriverPlatform=KL6P2.0\r\n", false},
    };
    int index = 0;
    for (const auto& each : cases) {
        // Gives the names Driver A to Driver D, so that each manifest is installed with a driver
        // of its own and no case reads another's file.
        const std::u16string name = u"Driver " + std::u16string(1, u'A' + index++);
        const std::u16string folder =
            install(driver(name, 4, {u"KL-Manifest.ini"}), {{u"KL-Manifest.ini", each.manifest}});
        HANDLE printer = queue(u"Queue of " + name, name);
        EXPECT_EQ(PrintDriver::IsCompatibleCorvaneV4Driver(printer), each.compatible)
            << each.manifest;
        // The overload that takes a record must agree with the one that takes a handle. The object
        // is kept in a variable so that it outlives the use of its record.
        PrintDriver fetched;
        EXPECT_EQ(PrintDriver::IsCompatibleCorvaneV4Driver(
                      static_cast<DRIVER_INFO_3W*>(fetched.GetDriverInfo(printer, 3))),
                  each.compatible)
            << each.manifest;
    }
    // A blank path reads nothing: the armed failure is still there afterwards.
    machine::failNextCalls("GetPrivateProfileStringW", ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(PrintDriver::IsCompatibleCorvaneV4Driver(CXString(u"   ")));
    EXPECT_FALSE(PrintDriver::IsCompatibleCorvaneV4Driver(CXString()));
    WCHAR buffer[8] = {};
    // Uses up the armed failure. Had either blank path led to a read, that read would have taken
    // the failure and this call would not report it.
    GetPrivateProfileStringW(u"a", u"b", u"", buffer, 8, u"C:\\x.ini");
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST_F(PrintDriverTest, KbdsIsSupportedUnlessARegularAutoFileSitsBesideThePipeline) {
    const std::u16string folder = install(v4());
    HANDLE printer = queue(u"Office", u"Kelvo V4");
    // The marker is expected next to the pipeline configuration, in lower case like the other
    // paths that the searches return.
    const std::u16string marker = lower(folder + u"\\KL.auto");
    // The initial text shows that the output is cleared even when the answer is TRUE.
    CXString found(u"untouched");
    EXPECT_TRUE(PrintDriver::DoesPrinterSupportKbds(printer, found)) << "no marker";
    EXPECT_EQ(text(found), u"");

    // A folder with the marker's name must not count, so existence alone is not enough.
    ASSERT_TRUE(CreateDirectoryW(marker.c_str(), nullptr));
    EXPECT_TRUE(PrintDriver::DoesPrinterSupportKbds(printer, found)) << "a folder";
    EXPECT_EQ(text(found), u"");
    ASSERT_TRUE(RemoveDirectoryW(marker.c_str()));

    // An empty file is enough; its content plays no part. CREATE_NEW would fail if the folder of
    // that name were still there.
    const HANDLE file =
        CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_FALSE(PrintDriver::DoesPrinterSupportKbds(printer, found)) << "a file";
    EXPECT_EQ(text(found), marker);

    install(driver(u"Without Pipeline", 4, {u"KL-Manifest.ini"}));
    // FALSE has two causes: with a marker the output holds its path, and without a pipeline
    // configuration it is empty. The path left from the call before must not remain.
    EXPECT_FALSE(PrintDriver::DoesPrinterSupportKbds(queue(u"Plain", u"Without Pipeline"), found));
    EXPECT_EQ(text(found), u"");
}

TEST_F(PrintDriverTest, ReadsTheQueuePropertyBagAndFeatureStrings) {
    install(v4());
    HANDLE printer = queue(u"Office", u"Kelvo V4");
    EXPECT_FALSE(PrintDriver::IsV4AndHasKelvoQueuePropertyBag(printer)) << "missing";
    // setData stores just the units given and adds no zero, so this value exists but has no bytes.
    // It counts as no property bag.
    setData(printer, u"QueueProperties", u"KelvoQueueProperties", REG_SZ, u"");
    EXPECT_FALSE(PrintDriver::IsV4AndHasKelvoQueuePropertyBag(printer)) << "empty";
    // Any non-empty text is enough here: the element is not the one a real bag has, and no zero is
    // stored after it.
    setData(printer, u"QueueProperties", u"KelvoQueueProperties", REG_SZ, u"<x/>");
    EXPECT_TRUE(PrintDriver::IsV4AndHasKelvoQueuePropertyBag(printer));

    // The counts include the inner zeros, for example 5 + 1 + 5 + 1 + 1 = 13. Reading stops at the
    // first empty string, so Tray3 is lost in the second case. Where the last zero is missing, the
    // end of the data ends the string and gives Tr. A plain REG_SZ gives no strings at all.
    const struct {
        const char* what;
        DWORD type;
        std::u16string units;
        std::vector<std::u16string> strings;
    } cases[] = {
        {"a multi-string",
         REG_MULTI_SZ,
         std::u16string(u"Tray1\0Tray2\0\0", 13),
         {u"Tray1", u"Tray2"}},
        {"a second string empty",
         REG_MULTI_SZ,
         std::u16string(u"Tray1\0\0Tray3\0\0", 14),
         {u"Tray1"}},
        {"a last string without its zero",
         REG_MULTI_SZ,
         std::u16string(u"Tray1\0Tr", 8),
         {u"Tray1", u"Tr"}},
        {"REG_SZ", REG_SZ, std::u16string(u"Tray1\0", 6), {}},
    };
    for (const auto& each : cases) {
        setData(printer, u"PrinterDriverData", u"Trays", each.type, each.units);
        PrintDriver driver;
        std::vector<std::u16string> strings;
        for (const CXString& found : driver.GetDeviceFeatureValueStrings(printer, u"Trays")) {
            strings.push_back(text(found));
        }
        EXPECT_EQ(strings, each.strings) << each.what;
    }
    PrintDriver driver;
    EXPECT_TRUE(
        driver.GetDeviceFeatureValueStringsEx(printer, u"PrinterDriverData", u"None").empty());
    // The list is empty for a missing value and for one of the wrong type; the last error
    // identifies the missing value here.
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(PrintDriverTest, KnowsThePlatformsConversionFiltersByTheirWholeName) {
    // Case is ignored, but the whole text must match: an added ending or a leading folder makes it
    // fail. A caller with a full path has to cut it down to the file name first.
    const struct {
        const char16_t* name;
        bool filter;
    } cases[] = {
        {u"MSXPSPS.DLL", true},         {u"msxpspcl6.dll", true},
        {u"PdfRenderFilter.dll", true}, {u"pclmrenderfilter.DLL", true},
        {u"msxpsps.dll.bak", false},    {u"c:\\x\\msxpsps.dll", false},
        {u"kl-filter.dll", false},      {u"", false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(PrintDriver::IsMicrosoftXpsToPdlConversionFilter(each.name), each.filter)
            << std::string(each.name, each.name + std::char_traits<char16_t>::length(each.name));
    }
}

TEST_F(PrintDriverTest, ListsTheInstalledDriversAndFindsOneByItsExactName) {
    ByteBuffer block;
    EXPECT_EQ(PrintDriver::EnumeratePrintDrivers(1, block), 0);
    EXPECT_FALSE(PrintDriver::IsDriverInstalled(u"Kelvo V4"));
    install(v4());
    install(driver(u"Kelvo V3", 3, {}));
    EXPECT_EQ(PrintDriver::EnumeratePrintDrivers(3, block), 2);
    // The block starts with an array of records, and index 1 is the driver installed second. The
    // names are pointers into the same block, so it must stay alive and unchanged while they are
    // read.
    EXPECT_EQ(text(reinterpret_cast<const DRIVER_INFO_3W*>(block.data())[1].pName), u"Kelvo V3");
    EXPECT_TRUE(PrintDriver::IsDriverInstalled(u"Kelvo V3"));
    EXPECT_FALSE(PrintDriver::IsDriverInstalled(u"kelvo v3"));
    // A failed enumeration gives the same FALSE as a driver that is not there, so the answer
    // cannot tell the two apart.
    machine::failNextCalls("EnumPrinterDriversW", ERROR_ACCESS_DENIED);
    EXPECT_FALSE(PrintDriver::IsDriverInstalled(u"Kelvo V3"));
}

class TestPrinterHandle : public PrintDriverTest {
protected:
    static std::u16string libraryFileName() {
        const std::u16string path = text(WindowsDesktopUtilities::getModuleName());
        // Keeps what follows the last backslash. Without one, rfind gives npos, and npos + 1 wraps
        // to 0, so the whole text is kept.
        return path.substr(path.rfind(u'\\') + 1);
    }
};

TEST_F(TestPrinterHandle, KnowsTheFamilysQueuesByThisLibraryAmongTheDriverFiles) {
    ASSERT_FALSE(libraryFileName().empty());
    std::u16string upper = libraryFileName();
    for (char16_t& unit : upper) {
        unit = unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
    }
    // The library is listed in a subfolder and in upper case, so a match must ignore both the
    // folder and the case.
    install(driver(u"Kelvo V4", 4, {u"KL-Manifest.ini", u"bin\\" + upper}));
    install(driver(u"Other Maker", 3, {u"other.dll"}));
    CXString details(u"untouched");
    EXPECT_TRUE(Printer::TestPrinterHandle(queue(u"Ours", u"Kelvo V4"), details));
    // The details are written only when a readable queue turns out to be another maker's. A match
    // and an invalid handle leave the caller's text alone.
    EXPECT_EQ(text(details), u"untouched");
    EXPECT_FALSE(Printer::TestPrinterHandle(INVALID_HANDLE_VALUE, details));
    EXPECT_EQ(text(details), u"untouched");

    EXPECT_FALSE(Printer::TestPrinterHandle(queue(u"Theirs", u"Other Maker"), details));
    EXPECT_EQ(text(details), u"Details: The handle reports the printer name=Theirs, driver "
                             u"name=Other Maker, product UID from PrinterDriverData=(not found)");
}

TEST_F(TestPrinterHandle, AFailedDriverReadStillGivesTheDetails) {
    install(driver(u"Kelvo V4", 4, {libraryFileName()}));
    HANDLE printer = queue(u"Ours", u"Kelvo V4");
    // This driver lists the library and would match, so FALSE comes from the failed read alone.
    // The details must still name the queue and its driver.
    machine::failNextCalls("GetPrinterDriverW", ERROR_NOT_ENOUGH_MEMORY);
    CXString details;
    EXPECT_FALSE(Printer::TestPrinterHandle(printer, details));
    EXPECT_EQ(text(details), u"Details: The handle reports the printer name=Ours, driver "
                             u"name=Kelvo V4, product UID from PrinterDriverData=(not found)");
}

TEST_F(TestPrinterHandle, ALibraryWhoseNameCannotBeReadIsInNoDriversList) {
    install(driver(u"Other Maker", 3, {u"other.dll"}));
    HANDLE printer = queue(u"Theirs", u"Other Maker");
    // The library's name is then unknown. An empty name must not pass as a match, although an
    // empty text can be found inside any file name.
    machine::failNextCalls("GetModuleFileNameW", ERROR_ACCESS_DENIED);
    CXString details;
    EXPECT_FALSE(Printer::TestPrinterHandle(printer, details));
    EXPECT_NE(text(details).find(u"driver name=Other Maker"), std::u16string::npos);
}

} // namespace
