// A V4 queue's identity: its printer driver id from the printer data or the
// manifest, the extension app the print system records for it (registered or
// pending), its package folders, the queues by app path, and the two flat
// exports.
#include "printing/PrintDriver.h"

#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"

#include "printing/drivers/DriverQueueFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace win;

// Checks how a V4 queue is tied to its extension application and what is derived from that link.
// The chain runs from the queue to a driver id, taken from the printer data or else the manifest,
// then through the registry to an application path, and from there to its folder and the filter
// file in it. The helpers write each link separately, so a test can leave one out and see which
// empty or fallback answer results. The flat exports are checked for how they cut and end the
// texts they write to caller buffers.
constexpr const char16_t* kReason = u"{EC8F261F-267C-469F-B5D6-3933023C29CC}";
// Ends in a backslash because the key names are appended to it directly.
constexpr const char16_t* kPrint = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\";
constexpr const char16_t* kId = u"{0F4130DD-19C7-7AB6-99A1-980F03B2EE4E}";
constexpr const char16_t* kOtherId = u"{1A2B3C4D-0000-1111-2222-333344445555}";

std::u16string text(const CXString& value) {
    return std::u16string(static_cast<const WCHAR*>(value));
}

void setRegistryText(const std::u16string& path, const char16_t* name,
                     const std::u16string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    // A null name creates the key alone, without a value; some lookups depend only on a key being
    // there.
    if (name != nullptr) {
        ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * 2)),
                  0);
    }
    RegCloseKey(key);
}

// The print system's association of the driver id with an app path.
void associate(const std::u16string& id, const std::u16string& guid,
               const std::u16string* extensionPath) {
    // The inner parentheses are needed: two plain literals cannot be added, so the part with the
    // std::u16string has to be joined first.
    setRegistryText(kPrint + (u"PrinterExtensionAssociations\\Drivers\\" + id + u"\\Reasons"),
                    kReason, guid);
    const std::u16string association =
        kPrint + (u"PrinterExtensionAssociations\\Associations\\" + guid);
    if (extensionPath != nullptr) {
        setRegistryText(association, u"ExtensionPath", *extensionPath);
    } else {
        // Leaves the association key in place but without ExtensionPath, which is a different
        // state from having no association.
        setRegistryText(association, nullptr, u"");
    }
}

// The entry's own key holds the application path, while the driver id it serves is given by the
// names of the subkeys. The innermost key stays empty, and creating it also creates the id's key
// above it.
void registerPending(const std::u16string& name, const std::u16string& id,
                     const std::u16string& appPath) {
    const std::u16string pending = kPrint + (u"OfflinePrinterExtensions\\" + name);
    setRegistryText(pending, u"AppPath", appPath);
    setRegistryText(pending + u"\\" + id + u"\\" + kReason, nullptr, u"");
}

class PrintDriverV4Identity : public corvane::testing::DriverQueueFixture {
protected:
    // A V4 queue whose manifest names manifestId (none: no manifest entry).
    HANDLE v4Queue(const std::u16string& name, const std::string& manifestId = "") {
        // A driver of its own for each queue lets every queue have a different manifest.
        const std::u16string driverName = u"Driver of " + name;
        install(driver(driverName, 4, {u"KL-Manifest.ini"}),
                {{u"KL-Manifest.ini", manifestId.empty()
                                          ? std::string("[DriverConfig]\r\n")
                                          : "[DriverConfig]\r\nPrinterDriverID=" + manifestId}});
        return queue(name, driverName);
    }
};

TEST_F(PrintDriverV4Identity, TakesTheFirstHardwareIdElseTheManifestsId) {
    HANDLE listed = v4Queue(u"Listed", "{FROM-MANIFEST}");
    // Two ids with their zeros and the closing zero make 7 + 1 + 8 + 1 + 1 = 18 units. The first
    // id wins over the second and over the manifest's.
    setData(listed, u"PrinterDriverData", u"V4_Driver_Hardware_IDs", REG_MULTI_SZ,
            std::u16string(u"{FIRST}\0{SECOND}\0\0", 18));
    EXPECT_EQ(text(PrintDriver::GetV4PrinterDriverIDByReverseEngineering(listed)), u"{FIRST}");

    HANDLE spaces = v4Queue(u"Spaces", "{FROM-MANIFEST}");
    // A value of spaces counts as no id, so the manifest is asked. The value may be a REG_SZ as
    // well as a REG_MULTI_SZ.
    setData(spaces, u"PrinterDriverData", u"V4_Driver_Hardware_IDs", REG_SZ,
            std::u16string(u"   \0", 4));
    EXPECT_EQ(text(PrintDriver::GetV4PrinterDriverIDByReverseEngineering(spaces)),
              u"{FROM-MANIFEST}");

    HANDLE unmarked = v4Queue(u"Unmarked");
    EXPECT_EQ(text(PrintDriver::GetV4PrinterDriverIDByReverseEngineering(unmarked)), u"");
    // A queue whose driver is not installed reports, and answers no id.
    EXPECT_EQ(text(PrintDriver::GetV4PrinterDriverIDByReverseEngineering(
                  queue(u"Orphan", u"Not Installed"))),
              u"");
}

TEST_F(PrintDriverV4Identity, NormalisesTheRegisteredExtensionApp) {
    // The path contains a space and is not quoted, so it cannot be cut at the first space. It ends
    // after .exe: the arguments are dropped, and the rest is put in lower case and in quotes.
    const std::u16string app = u"C:\\Pkg\\Sub Dir\\App.exe -x --y";
    associate(kId, u"{AAAA0000-0000-0000-0000-000000000001}", &app);
    EXPECT_EQ(text(PrintDriver::GetV4PrinterExtensionAppFullPath(kId)),
              u"\"c:\\pkg\\sub dir\\app.exe\"");
    EXPECT_EQ(text(PrintDriver::GetV4PrinterExtensionPkgFolderPath(kId)), u"c:\\pkg\\sub dir\\");
    EXPECT_EQ(text(PrintDriver::GetV4PrinterExtensionPkgDriverDllFolderPath(kId)),
              u"c:\\pkg\\sub dir\\ARM64Driver\\");

    // The first two cases do have an ExtensionPath, so their empty result comes from the GUID
    // alone. Without the value the result is a pair of quotes, which is not an empty text: a test
    // for emptiness would take it for a path, though the folder derived from it is empty.
    const struct {
        const char* what;
        std::u16string guid;
        bool withPath;
        std::u16string app;
    } cases[] = {
        {"the null GUID", u"{00000000-0000-0000-0000-000000000000}", true, u""},
        {"a blank GUID", u"  ", true, u""},
        {"no ExtensionPath", u"{AAAA0000-0000-0000-0000-000000000002}", false, u"\"\""},
    };
    for (const auto& each : cases) {
        // All cases use the same driver id, each overwriting the GUID that the one before it
        // wrote.
        associate(kOtherId, each.guid, each.withPath ? &app : nullptr);
        EXPECT_EQ(text(PrintDriver::GetV4PrinterExtensionAppFullPath(kOtherId)), each.app)
            << each.what;
        EXPECT_EQ(text(PrintDriver::GetV4PrinterExtensionPkgFolderPath(kOtherId)), u"")
            << each.what;
    }
    EXPECT_EQ(text(PrintDriver::GetV4PrinterExtensionAppFullPath(u"{NEVER-REGISTERED}")), u"");
    // With no folder known, a relative path remains, and file lookups then resolve it against the
    // current directory.
    EXPECT_EQ(text(PrintDriver::GetV4PrinterExtensionPkgDriverDllFolderPath(u"{NEVER}")),
              u"ARM64Driver\\");
}

TEST_F(PrintDriverV4Identity, ThePendingRegistrationEnumeratedLastWins) {
    const std::u16string registered = u"C:\\Registered\\App.exe";
    associate(kId, u"{AAAA0000-0000-0000-0000-000000000001}", &registered);
    // First and Second both serve this id, and Second follows First both by creation and by
    // alphabet. Third has an empty path and does not displace Second, and Fourth belongs to
    // another id. Any usable pending entry beats the registered application.
    registerPending(u"First", kId, u"C:\\Pending\\One.exe");
    registerPending(u"Second", kId, u"C:\\Pending\\Two.exe /s");
    registerPending(u"Third", kId, u"");
    registerPending(u"Fourth", kOtherId, u"C:\\Other\\App.exe");
    EXPECT_EQ(text(PrintDriver::GetV4PrinterExtensionAppFullPath(kId)),
              u"\"c:\\pending\\two.exe\"");
}

TEST_F(PrintDriverV4Identity, FindsTheAdvancedFilterInThePackagesArmFolder) {
    const std::u16string app = u"C:\\Pkg\\App.exe";
    associate(kId, u"{AAAA0000-0000-0000-0000-000000000001}", &app);
    HANDLE printer = v4Queue(u"Office");
    // Ties the queue to the association above. From here the id leads to C:\Pkg\App.exe, its
    // folder and the filter below ARM64Driver.
    setData(printer, u"PrinterDriverData", u"V4_Driver_Hardware_IDs", REG_SZ,
            std::u16string(kId) + u'\0');
    EXPECT_FALSE(PrintDriver::IsAdvancedKcptFilterPresent(printer));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Pkg", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Pkg\\ARM64Driver", nullptr));
    const std::u16string filter = u"C:\\Pkg\\ARM64Driver\\kl-AdvancedKcptFilter.dll";
    // A folder with the filter's name must not be taken for the file.
    ASSERT_TRUE(CreateDirectoryW(filter.c_str(), nullptr));
    EXPECT_FALSE(PrintDriver::IsAdvancedKcptFilterPresent(printer)) << "a folder";
    ASSERT_TRUE(RemoveDirectoryW(filter.c_str()));
    // An empty file is enough, so only its presence is checked and it is not loaded.
    const HANDLE file =
        CreateFileW(filter.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(PrintDriver::IsAdvancedKcptFilterPresent(printer));
}

TEST_F(PrintDriverV4Identity, WithoutAPackageTheFilterIsLookedForBelowTheCurrentFolder) {
    // The queue has no id in its printer data or manifest, so there is no package folder and the
    // filter's path stays relative.
    HANDLE printer = v4Queue(u"Office");
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Work", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Work\\ARM64Driver", nullptr));
    ASSERT_TRUE(CreateDirectoryW(u"C:\\ARM64Driver", nullptr));
    // A decoy at the root of the drive: it would be found if the relative path were resolved there
    // and not in C:\Work.
    const HANDLE atRoot = CreateFileW(u"C:\\ARM64Driver\\kl-AdvancedKcptFilter.dll", GENERIC_WRITE,
                                      0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(atRoot, INVALID_HANDLE_VALUE);
    CloseHandle(atRoot);
    // The current directory belongs to the whole process, so it is saved here and put back at the
    // end for the tests that follow.
    WCHAR saved[MAX_PATH] = {};
    ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, saved), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\Work"));
    EXPECT_FALSE(PrintDriver::IsAdvancedKcptFilterPresent(printer)) << "not at the root";
    const HANDLE file = CreateFileW(u"C:\\Work\\ARM64Driver\\kl-AdvancedKcptFilter.dll",
                                    GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(PrintDriver::IsAdvancedKcptFilterPresent(printer));
    SetCurrentDirectoryW(saved);
}

TEST_F(PrintDriverV4Identity, KnowsTheMakersFolderByItsSecondToFourthPiece) {
    // The path is split at backslashes and a whole piece must equal the name, ignoring case. In
    // C:\a\b\kelvo\App.exe it is the fourth piece and counts; one folder deeper it is the fifth
    // and does not. As the first piece it does not count either, and neither does "Kelvo Inc".
    const struct {
        const char16_t* path;
        bool kelvo;
    } cases[] = {
        {u"C:\\Kelvo\\App.exe", true},       {u"C:\\Program Files\\KELVO\\App.exe", true},
        {u"C:\\a\\b\\kelvo\\App.exe", true}, {u"C:\\a\\b\\c\\Kelvo\\App.exe", false},
        {u"Kelvo\\App.exe", false},          {u"C:\\\\Kelvo\\App.exe", true},
        {u"C:\\Kelvo Inc\\App.exe", false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(PrintDriver::IsPrinterExtensionPkgFromKelvo(each.path), each.kelvo)
            << std::string(each.path, each.path + std::char_traits<char16_t>::length(each.path));
    }
}

TEST_F(PrintDriverV4Identity, ListsTheQueuesDriverIdsByAppPathEachOnce) {
    const std::u16string kelvoApp = u"C:\\Program Files\\Kelvo\\App.exe";
    const std::u16string otherApp = u"C:\\Other\\App.exe";
    associate(kId, u"{AAAA0000-0000-0000-0000-000000000001}", &kelvoApp);
    associate(kOtherId, u"{AAAA0000-0000-0000-0000-000000000002}", &kelvoApp);
    associate(u"{THIRD}", u"{AAAA0000-0000-0000-0000-000000000003}", &otherApp);
    const struct {
        const char16_t* queue;
        // One and Three share an id, which must appear once in the result, at the place of its
        // first queue.
        const char16_t* id;
    } queues[] = {{u"One", kId}, {u"Two", kOtherId}, {u"Three", kId}, {u"Four", u"{THIRD}"}};
    for (const auto& each : queues) {
        setData(v4Queue(each.queue), u"PrinterDriverData", u"V4_Driver_Hardware_IDs", REG_SZ,
                std::u16string(each.id) + u'\0');
    }
    // A queue without an id adds nothing, not even an empty entry between commas.
    v4Queue(u"No Id");
    const std::u16string both = std::u16string(kId) + u"," + kOtherId;
    // The ids are joined by a comma without a space. The path matches the start of the
    // application's path in any case, with a closing backslash or, as in the export below, without
    // one.
    EXPECT_EQ(text(PrintDriver::GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(
                  u"c:\\program files\\kelvo\\")),
              both);

    WCHAR buffer[128];
    GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(u"C:\\Program Files\\KELVO", buffer, 128);
    EXPECT_EQ(std::u16string(buffer), both);
    // A null path sets no condition, so the other maker's id is listed too.
    GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(nullptr, buffer, 128);
    EXPECT_EQ(std::u16string(buffer), both + u",{THIRD}");
    // The size counts the terminating zero: 11 units hold the first 10 characters of the list,
    // even if that cuts an id in the middle.
    GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(u"", buffer, 11);
    EXPECT_EQ(std::u16string(buffer), std::u16string(kId).substr(0, 10));
    buffer[0] = u'#';
    // With size 0 there is no room even for the zero, so the buffer must stay untouched.
    GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(u"", buffer, 0);
    EXPECT_EQ(buffer[0], u'#');
    GetAllV4InstalledQueueDriverGuidsAssociatedWithPath(u"", buffer, -1);
    EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(PrintDriverV4Identity, TheFlatIdHandsOutAtMostThirtyEightCharacters) {
    const std::u16string forty = u"{01234567890123456789012345678901234567}";
    ASSERT_EQ(forty.size(), 40u);
    // A GUID in braces has 38 characters. Forty characters give FALSE, yet the first 38 are still
    // written. No id gives TRUE with an empty text, so TRUE alone does not mean that an id was
    // found.
    const struct {
        const char* what;
        const char16_t* queue;
        std::u16string id;
        BOOL result;
        std::u16string written;
    } cases[] = {
        {"a GUID", u"Guid", kId, TRUE, kId},
        {"forty characters", u"Forty", forty, FALSE, forty.substr(0, 38)},
        {"no id", u"None", u"", TRUE, u""},
    };
    for (const auto& each : cases) {
        HANDLE printer = v4Queue(each.queue);
        if (!each.id.empty()) {
            setData(printer, u"PrinterDriverData", u"V4_Driver_Hardware_IDs", REG_SZ,
                    each.id + u'\0');
        }
        WCHAR buffer[64];
        // Filling the buffer with # means that the terminating zero has to come from the function;
        // otherwise the text would run on.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(GetV4PrinterDriverIDByReverseEngineering(each.queue, buffer), each.result)
            << each.what;
        EXPECT_EQ(std::u16string(buffer), each.written) << each.what;
        // Without a buffer the answer is FALSE, even for the queue whose id fits.
        EXPECT_EQ(GetV4PrinterDriverIDByReverseEngineering(each.queue, nullptr), FALSE)
            << each.what;
    }
    // A queue that does not open: FALSE and an empty text, nothing thrown.
    WCHAR buffer[64] = {u'#'};
    EXPECT_EQ(GetV4PrinterDriverIDByReverseEngineering(u"No Such Queue", buffer), FALSE);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(GetV4PrinterDriverIDByReverseEngineering(nullptr, buffer), FALSE);
}

} // namespace
