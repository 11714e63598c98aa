// The filter store's assembly for a queue of a V4 driver: the desktop
// application's list and its fallback to the driver's default list, the
// registry's overrides (their keys, their order, the printer-name pattern, the
// PDL inheritance), and the checks an override must pass, its DLL's and its
// dependents' signatures among them.
#include "FilterStoreTestAccess.h"
#include "support/CaptureException.h"
#include "support/CodeSigning.h"
#include "support/FreshMachine.h"

#include "errors/ExceptionClasses.h"
#include "platform/machine/DriverControl.h"
#include "platform/machine/SpoolerControl.h"
#include "platform/machine/TrustControl.h"
#include "platform/registry/Registry.h"
#include "platform/spooler/PrinterData.h"
#include "printing/Printer.h"
#include "stores/FilterStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using corvane::testing::CodeSigning;
using corvane::testing::FreshMachineTest;
using corvane::testing::narrow;
using corvane::testing::textOf;
namespace fs = std::filesystem;
namespace machine = win::machine;

constexpr const char16_t* kDriverName = u"Kelvo Filter Driver";
// This id ties the queue to two registry places: the desktop application's Reasons key and the
// driver's own overrides key. addQueue writes it as the queue's hardware id, so a change here
// moves all three together.
constexpr const char16_t* kDriverId = u"{D21F6A11-0C3E-4B7A-9E1D-2A6B3C4D5E6F}";
constexpr const char16_t* kAssociation = u"{5A0B3C2D-1E4F-4A6B-8C9D-0E1F2A3B4C5D}";
constexpr const char16_t* kReason = u"{EC8F261F-267C-469F-B5D6-3933023C29CC}";
constexpr const char16_t* kRendering = u"Software\\Kelvo\\PrinterDriver\\V6.0\\Rendering";
// Stores built with this value are expected to read overrides from the XpsDrivers key and the
// desktop list from Xps-filters.xml. The names in pdlFilters and installDesktopApp have to agree
// with it.
constexpr DataModelIds::tagValueEnum kXps = static_cast<DataModelIds::tagValueEnum>(7364);

// A, B and C stand in the default list that SetUp installs, while D does not. A removal of D can
// therefore be read from the registry but has no counterpart in that list.
constexpr const char16_t* kClsidA = u"{0000000A-0000-0000-0000-000000000000}";
constexpr const char16_t* kClsidB = u"{0000000B-0000-0000-0000-000000000000}";
constexpr const char16_t* kClsidC = u"{0000000C-0000-0000-0000-000000000000}";
constexpr const char16_t* kClsidD = u"{0000000D-0000-0000-0000-000000000000}";

// Joins the three fields with bare commas, the form both filter lists use, for example
// "filtera.dll,{0000000A-0000-0000-0000-000000000000},CONTENTADDITION.1".
std::u16string entry(const char16_t* dll, const char16_t* clsid, const char16_t* priority) {
    return std::u16string(dll) + u"," + clsid + u"," + priority;
}

const std::u16string kEntryA = entry(u"filtera.dll", kClsidA, u"CONTENTADDITION.1");
const std::u16string kEntryB = entry(u"filterb.dll", kClsidB, u"PREVIEW.1");
// Its class puts this entry in the other group: a store built with false as its last argument
// keeps it out of its targets, and one built with true holds only this one of the three.
const std::u16string kStreamEntry = entry(u"filters.dll", kClsidC, u"STREAMCONVERSION.1");

// Keeps just the low byte of each unit, so the text must be ASCII. The driver names, paths and
// list entries of these tests all are.
std::string utf8(const std::u16string& text) {
    std::string out;
    for (const char16_t unit : text) {
        out += static_cast<char>(unit);
    }
    return out;
}

// Folds A to Z alone, by adding 32 (65 becomes 97), and leaves other units unchanged. It brings
// the installed driver folder to the lower case in which the store gives the paths of listed
// filters.
std::u16string lower(std::u16string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit; });
    return text;
}

// Entries go into the attribute as they are, without XML escaping, so they must not hold quotes,
// ampersands or angle brackets. An empty vector gives a well-formed document with no Filter
// element, which one test relies on.
std::string listXml(const std::vector<std::u16string>& entries) {
    std::string xml = "<?xml version=\"1.0\"?>\n<Filters>\n";
    for (const std::u16string& text : entries) {
        xml += "  <Filter name=\"" + utf8(text) + "\"/>\n";
    }
    return xml + "</Filters>\n";
}

std::string fixture(const char* name) {
    return CodeSigning::contentsOf(fs::path(CORVANE_FILTER_FIXTURES) / name);
}

// A machine with a V4 driver whose files are the default list and the filter
// DLLs it names, and a queue of it whose driver id is kDriverId.
class FilterStoreAssembly : public FreshMachineTest {
protected:
    // The driver goes in first because the queue is created with its name. This queue becomes
    // index 0, the one queue() returns by default.
    void SetUp() override {
        installDriver(listXml({kEntryA, kEntryB, kStreamEntry}));
        addQueue(u"Office 1");
    }
    // Tests call this again after SetUp to put another default list under the same driver name.
    // Files named in missing are installed first and deleted afterwards, so the driver still
    // declares them while the disk no longer has them.
    void installDriver(const std::string& defaultList, std::vector<const char16_t*> missing = {}) {
        machine::DriverPackage package{.infName = u"klfilters.inf"};
        machine::PrinterDriver driver{.name = kDriverName,
                                      .version = 4,
                                      .driverPath = u"mxdwdrv.dll",
                                      .dataFile = u"kl-manifest.ini"};
        const std::pair<const char16_t*, std::string> files[] = {
            {u"kl-pipelineconfig.xml", defaultList},
            {u"filtera.dll", fixture("filterwithoutversion.dll")},
            {u"filterb.dll", fixture("filterwithoutversion.dll")},
            {u"filters.dll", fixture("filterwithoutversion.dll")},
            {u"msxpsps.dll", fixture("filterdependent.dll")},
        };
        for (const auto& [name, contents] : files) {
            // Each file is both declared by the driver and carried by the package. A DLL that only
            // the default list names, such as absent.dll in a later test, gets neither.
            driver.dependentFiles.push_back(name);
            package.files.push_back({name, contents});
        }
        package.drivers.push_back(driver);
        std::u16string folder;
        ASSERT_EQ(machine::installPrinterDrivers(package, &folder), 0u);
        // The trailing backslash lets tests append a bare file name. The lower case matches what
        // the store reports, whatever case the installer returned.
        driverFolder_ = lower(folder) + u"\\";
        for (const char16_t* name : missing) {
            // Uses the folder as the installer returned it, not the lower-cased copy, because the
            // host's file system may distinguish case. fs::remove returns false for a file that
            // was not there, so a misspelled name fails the test.
            ASSERT_TRUE(fs::remove(onDisk(folder + u"\\" + name)));
        }
    }
    // Where a C:\ path of the machine lies.
    fs::path onDisk(const std::u16string& windowsPath) const {
        // Dropping three characters removes the drive prefix: "C:\Pkg\a.dll" becomes "Pkg\a.dll",
        // then "Pkg/a.dll" below drive_c. The path must start with a drive letter, colon and
        // backslash.
        std::string relative = utf8(windowsPath.substr(3));
        std::replace(relative.begin(), relative.end(), '\\', '/');
        return driveC() / relative;
    }

    win::HANDLE addQueue(const char16_t* name) {
        EXPECT_EQ(machine::addLocalPrinter({.name = name, .driverName = kDriverName}), 0u);
        // The Printer is held by pointer, so the reference taken next stays valid when the vector
        // grows. The fixture owns it, and callers only borrow its handle.
        printers_.push_back(std::make_unique<Printer>());
        Printer& printer = *printers_.back();
        printer.CreateAllAccessHandle(name);
        // The stored string includes its terminating zero, and the size passed below is in bytes:
        // 38 characters and the zero make 39 units, or 78 bytes.
        std::u16string id = std::u16string(kDriverId) + u'\0';
        EXPECT_EQ(win::SetPrinterDataExW(printer.GetPrinterHandle(false), u"PrinterDriverData",
                                         u"V4_Driver_Hardware_IDs", win::REG_SZ,
                                         reinterpret_cast<win::BYTE*>(id.data()),
                                         static_cast<win::DWORD>(id.size() * 2)),
                  0u);
        return printer.GetPrinterHandle(false);
    }
    // The index follows the order of the addQueue calls, starting with the queue from SetUp. It is
    // not checked, so a test must add a queue before asking for it.
    win::HANDLE queue(std::size_t index = 0) { return printers_[index]->GetPrinterHandle(false); }

    // The extension application C:\Pkg\KelvoApp.exe, its folder holding
    // the desktop list and the DLLs given.
    void installDesktopApp(const std::string& list, std::vector<const char*> dlls) {
        // The lookup takes two steps: the driver id leads to an association id under Reasons, and
        // that association leads to ExtensionPath. Both values must be present for the store to
        // reach C:\Pkg. The executable itself is not written, since only its folder matters here.
        setText(std::u16string(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\"
                               u"PrinterExtensionAssociations\\Drivers\\") +
                    kDriverId + u"\\Reasons",
                kReason, kAssociation);
        setText(std::u16string(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Print\\"
                               u"PrinterExtensionAssociations\\Associations\\") +
                    kAssociation,
                u"ExtensionPath", u"C:\\Pkg\\KelvoApp.exe");
        // The file name begins with the PDL's name. The test of a PDL without a name writes
        // "-filters.xml" for the same reason.
        writeFile("Pkg/Xps-filters.xml", list);
        for (const char* dll : dlls) {
            writeFile(std::string("Pkg/") + dll, fixture("filterwithoutversion.dll"));
        }
    }

    fs::path driveC() const { return machineFolder() / "drive_c"; }
    // Creates the parent folders as needed and replaces the content of an existing file. Binary
    // mode keeps DLL bytes from being changed by newline translation.
    void writeFile(const std::string& relative, const std::string& contents) {
        const fs::path path = driveC() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << contents;
    }

    // Opens the key if it exists and creates it, with its parents, if it does not. The caller must
    // close the handle. A failure is recorded but does not stop the test, and the handle is then
    // null.
    static win::HKEY createKey(const std::u16string& path) {
        win::HKEY key = nullptr;
        EXPECT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        return key;
    }
    // Replaces an earlier value of the same name, which lets a loop try several contents in turn.
    // A size of zero stores a value that is present but empty.
    static void setBytes(const std::u16string& path, const char16_t* name, win::DWORD type,
                         const void* bytes, std::size_t size) {
        const win::HKEY key = createKey(path);
        EXPECT_EQ(win::RegSetValueExW(key, name, 0, type, static_cast<const win::BYTE*>(bytes),
                                      static_cast<win::DWORD>(size)),
                  0);
        win::RegCloseKey(key);
    }
    static void setText(const std::u16string& path, const char16_t* name,
                        const std::u16string& text) {
        // The byte count covers the terminating zero: "add" is stored as 4 units, 8 bytes. An
        // empty text still stores its zero, so it gives an empty value and not an absent one.
        const std::u16string withZero = text + u'\0';
        setBytes(path, name, win::REG_SZ, withZero.data(), withZero.size() * 2);
    }

    // One override subkey: its string values by name.
    using Values = std::map<std::u16string, std::u16string>;
    // Adds to whatever the subkey already holds: values not named here stay as they were. Cases
    // that must not affect one another need subkeys of their own.
    static void writeOverride(const std::u16string& filtersKey, const char16_t* subkey,
                              const Values& values) {
        const std::u16string path = filtersKey + u"\\" + subkey;
        // Creating the key on its own makes the subkey exist even when there are no values to
        // write.
        win::RegCloseKey(createKey(path));
        for (const auto& [name, text] : values) {
            setText(path, name.c_str(), text);
        }
    }
    // The name is put directly before "Drivers": "Xps" gives ...\Rendering\XpsDrivers\Filters, and
    // an empty name gives ...\Rendering\Drivers\Filters.
    static std::u16string pdlFilters(const char16_t* pdlName) {
        return std::u16string(kRendering) + u"\\" + pdlName + u"Drivers\\Filters";
    }
    // The key itself holds the settings that decide whether and how overrides apply,
    // PrinterNameWildcardNoCase and AlsoInheritFromPdl. The overrides are subkeys of its Filters
    // key.
    static std::u16string driverKey() {
        return std::u16string(kRendering) + u"\\SpecificDrivers\\PrinterDriverIDs\\" + kDriverId;
    }
    static std::u16string driverFilters() { return driverKey() + u"\\Filters"; }
    static Values removal(const char16_t* clsid) {
        return {{u"Action", u"remove"}, {u"CLSID", clsid}};
    }

    // Keeps the order of the store's targets, so comparing the result with a vector checks the
    // order as well as the content.
    static std::vector<std::u16string> names(const FilterStore& store) {
        std::vector<std::u16string> listed;
        for (const CTargetFilter& filter : FilterStoreTestAccess::targets(store)) {
            listed.push_back(textOf(filter.m_name));
        }
        return listed;
    }
    static std::vector<std::u16string> paths(const FilterStore& store) {
        std::vector<std::u16string> listed;
        for (const CTargetFilter& filter : FilterStoreTestAccess::targets(store)) {
            listed.push_back(textOf(filter.m_path));
        }
        return listed;
    }
    // Turns each CLSID back into braced upper-case text, so that the result can be compared
    // directly with the kClsid constants.
    static std::vector<std::u16string> clsids(const std::vector<CTargetFilter>& filters) {
        std::vector<std::u16string> texts;
        for (const CTargetFilter& filter : filters) {
            texts.push_back(textOf(FilterStore::CLSIDToString(filter.m_clsid)));
        }
        return texts;
    }

    std::u16string driverFolder_;
    // These objects own the handles that queue() gives out, so they must outlive each store a test
    // builds on one.
    std::vector<std::unique_ptr<Printer>> printers_;
};

// With a null or invalid handle both overloads must fail before touching the targets. The filter
// added beforehand would show it if the store had been cleared or refilled.
TEST_F(FilterStoreAssembly, AStoreWithoutAPrinterIsLeftAsItWas) {
    for (const win::HANDLE handle :
         {static_cast<win::HANDLE>(nullptr), win::INVALID_HANDLE_VALUE}) {
        FilterStore store(handle, kXps, false);
        ASSERT_TRUE(
            store.AddTargetFilter(CTargetFilter(1, corvane::testing::clsidOf(kClsidD), u"kept.dll",
                                                u"", CTargetFilter::ACTION_INVALID)));
        EXPECT_FALSE(store.GetFilterStore(false));
        EXPECT_FALSE(store.GetFilterStore(handle, false));
        EXPECT_EQ(names(store), std::vector<std::u16string>{u"kept.dll"});
    }
}

TEST_F(FilterStoreAssembly, TheDriversDefaultListGivesItsFilesPaths) {
    FilterStore store(queue(), kXps, false);
    EXPECT_TRUE(store.GetFilterStore(false));
    EXPECT_EQ(names(store), (std::vector<std::u16string>{u"filtera.dll", u"filterb.dll"}));
    EXPECT_EQ(paths(store), (std::vector<std::u16string>{driverFolder_ + u"filtera.dll",
                                                         driverFolder_ + u"filterb.dll"}));
    // The stream entry is not lost in a store of the ordinary group: its name is kept aside among
    // the other group's names.
    EXPECT_EQ(corvane::testing::textsOf(FilterStoreTestAccess::otherGroupNames(store)),
              std::vector<std::u16string>{u"filters.dll"});

    FilterStore streams(queue(), kXps, true);
    EXPECT_TRUE(streams.GetFilterStore(false));
    EXPECT_EQ(names(streams), std::vector<std::u16string>{u"filters.dll"});
}

TEST_F(FilterStoreAssembly, TheDesktopListIsTakenWhenAllItsDllsArePresent) {
    installDesktopApp(listXml({kEntryB, kEntryA, kStreamEntry}),
                      {"filtera.dll", "filterb.dll", "filters.dll"});
    FilterStore store(queue(), kXps, false);
    EXPECT_TRUE(store.GetFilterStore(false));
    // The list names B before A and the store keeps that order, so the order comes from the list
    // and not from the CLSIDs or file names.
    EXPECT_EQ(names(store), (std::vector<std::u16string>{u"filterb.dll", u"filtera.dll"}));
    EXPECT_EQ(paths(store),
              (std::vector<std::u16string>{u"c:\\pkg\\filterb.dll", u"c:\\pkg\\filtera.dll"}));
}

TEST_F(FilterStoreAssembly, ADesktopListWithAMissingDllFallsBackToTheDefaultList) {
    const std::vector<std::vector<const char*>> presentSets = {
        {"filtera.dll", "filters.dll"}, // the second listed filter is missing
        {"filtera.dll", "filterb.dll"}, // a DLL of the other group is missing
    };
    for (const auto& present : presentSets) {
        // Clears the DLLs of the previous pass. Without this, filters.dll from the first set would
        // join filtera.dll and filterb.dll of the second, all three would be present, and the
        // desktop list would be taken.
        fs::remove_all(driveC() / "Pkg");
        installDesktopApp(listXml({kEntryA, kEntryB, kStreamEntry}), present);
        FilterStore store(queue(), kXps, false);
        EXPECT_TRUE(store.GetFilterStore(false));
        // Both lists name the same files, so names could not tell them apart. Only the folder
        // shows that the driver's list was used.
        EXPECT_EQ(paths(store), (std::vector<std::u16string>{driverFolder_ + u"filtera.dll",
                                                             driverFolder_ + u"filterb.dll"}));
    }
    // A desktop list with a malformed entry is not taken either.
    fs::remove_all(driveC() / "Pkg");
    installDesktopApp(listXml({kEntryA, u"x.dll,{bad},PREVIEW.1"}), {"filtera.dll"});
    FilterStore store(queue(), kXps, false);
    EXPECT_TRUE(store.GetFilterStore(false));
    EXPECT_EQ(paths(store), (std::vector<std::u16string>{driverFolder_ + u"filtera.dll",
                                                         driverFolder_ + u"filterb.dll"}));
}

TEST_F(FilterStoreAssembly, ADesktopListWithoutEntriesIsNoList) {
    // The three texts are XML with an unclosed Filter element, an empty file, and a well-formed
    // list with no entries. All must count as having no list, not as an error.
    for (const std::string& list :
         {std::string("<Filters><Filter name=\"a\"></Filters>"), std::string(""), listXml({})}) {
        fs::remove_all(driveC() / "Pkg");
        installDesktopApp(list, {"filtera.dll"});
        FilterStore store(queue(), kXps, false);
        std::vector<CXString> entries;
        // True with an empty vector is how the absence of a list is reported. GetFilterStore then
        // goes on to the driver's default list.
        EXPECT_TRUE(store.GetDesktopAppFilterList(entries)) << list;
        EXPECT_TRUE(entries.empty()) << list;
        EXPECT_TRUE(store.GetFilterStore(false)) << list;
        EXPECT_EQ(paths(store), (std::vector<std::u16string>{driverFolder_ + u"filtera.dll",
                                                             driverFolder_ + u"filterb.dll"}))
            << list;
    }
}

TEST_F(FilterStoreAssembly, WithoutOverridesTheAnswerIsTrueWhateverTheLists) {
    // The list names absent.dll, which the driver package does not carry. With no overrides to
    // apply, the entry still joins the store and the answer stays true.
    installDriver(listXml({kEntryA, entry(u"absent.dll", kClsidD, u"PREVIEW.2")}));
    FilterStore store(queue(), kXps, false);
    EXPECT_TRUE(store.GetFilterStore(false));
    EXPECT_EQ(names(store), (std::vector<std::u16string>{u"filtera.dll", u"absent.dll"}));
    // A failing override then makes it false.
    writeOverride(pdlFilters(u"Xps"), u"A", removal(kClsidC));
    EXPECT_FALSE(store.GetFilterStore(false));
}

TEST_F(FilterStoreAssembly, AMalformedDefaultListEntryCostsOnlyItself) {
    // The middle entry has two fields instead of three and is skipped, while the entries on both
    // sides of it stay. filterb.dll is gone from the disk, yet its entry still receives a path in
    // the driver's folder.
    installDriver(listXml({kEntryA, u"broken,entry", kEntryB}), {u"filterb.dll"});
    FilterStore store(queue(), kXps, false);
    store.GetFilterStore(false);
    EXPECT_EQ(paths(store), (std::vector<std::u16string>{driverFolder_ + u"filtera.dll",
                                                         driverFolder_ + u"filterb.dll"}));
    writeOverride(pdlFilters(u"Xps"), u"A", removal(kClsidC));
    EXPECT_FALSE(store.GetFilterStore(false)) << "filterb.dll is missing";
}

TEST_F(FilterStoreAssembly, APdlWithoutANameUsesTheNamelessPdlKeyAndNoDesktopList) {
    installDesktopApp(listXml({kEntryB}), {"filterb.dll"});
    // Puts a list under the name an empty PDL name would produce. Since the expected path lies in
    // the driver's folder, neither this file nor Xps-filters.xml may be used.
    writeFile("Pkg/-filters.xml", listXml({kEntryB}));
    // The two keys remove different filters, so the result shows which was read: the nameless key
    // removes A and leaves B, whereas the Xps key would remove B and leave A.
    writeOverride(pdlFilters(u""), u"A", removal(kClsidA));
    writeOverride(pdlFilters(u"Xps"), u"A", removal(kClsidB));
    FilterStore store(queue(), DataModelIds::VALUE_NOT_FOUND, false);
    EXPECT_TRUE(store.GetFilterStore(false));
    EXPECT_EQ(names(store), std::vector<std::u16string>{u"filterb.dll"});
    EXPECT_EQ(paths(store), std::vector<std::u16string>{driverFolder_ + u"filterb.dll"});
}

TEST_F(FilterStoreAssembly, TheDriversOverridesFollowThePdlsInReverse) {
    writeOverride(pdlFilters(u"Xps"), u"A", removal(kClsidA));
    writeOverride(pdlFilters(u"Xps"), u"B", removal(kClsidB));
    writeOverride(driverFilters(), u"C", removal(kClsidC));
    writeOverride(driverFilters(), u"D", removal(kClsidD));
    FilterStore store(queue(), kXps, false);
    // Subkeys A and B of the PDL come back as B, A, while the driver's C and D follow in their own
    // order. Changing either half changes the sequence in which overrides are applied.
    EXPECT_EQ(clsids(store.ReadFilterAddRemoveAndReplaceListFromRegistry()),
              (std::vector<std::u16string>{kClsidB, kClsidA, kClsidC, kClsidD}));
}

TEST_F(FilterStoreAssembly, TheDriversPatternChoosesItsPrinters) {
    addQueue(u"office 2");
    addQueue(u"Lab Office");
    writeOverride(driverFilters(), u"A", removal(kClsidA));
    setText(driverKey(), u"PrinterNameWildcardNoCase", u"Office*");
    // Queue 0 is "Office 1", queue 1 "office 2" and queue 2 "Lab Office". The pattern ignores case
    // but must match from the start of the name, so the third queue gets no overrides.
    const std::pair<std::size_t, bool> cases[] = {{0, true}, {1, true}, {2, false}};
    for (const auto& [index, applies] : cases) {
        FilterStore store(queue(index), kXps, false);
        EXPECT_EQ(store.ReadFilterAddRemoveAndReplaceListFromRegistry().size(), applies ? 1u : 0u)
            << index;
    }
    // An empty pattern matches no printer.
    setText(driverKey(), u"PrinterNameWildcardNoCase", u"");
    FilterStore store(queue(), kXps, false);
    EXPECT_TRUE(store.ReadFilterAddRemoveAndReplaceListFromRegistry().empty());
}

TEST_F(FilterStoreAssembly, TheDriverMayDeclineThePdlsOverrides) {
    writeOverride(pdlFilters(u"Xps"), u"A", removal(kClsidA));
    writeOverride(driverFilters(), u"C", removal(kClsidC));
    struct Case {
        std::vector<win::BYTE> bytes;
        std::vector<std::u16string> overrides;
    };
    // Only the first four bytes count, and any nonzero one among them means inherit. {0,0,0,1,9}
    // inherits through its fourth byte, while {0,0,0,0,9} declines because the fifth is ignored.
    // An empty value acts like an absent one and inherits.
    const Case cases[] = {
        {{}, {kClsidA, kClsidC}},           {{0, 0, 0, 0}, {kClsidC}},
        {{1, 0, 0, 0}, {kClsidA, kClsidC}}, {{0, 0, 0, 1, 9}, {kClsidA, kClsidC}},
        {{0, 0, 0, 0, 9}, {kClsidC}},
    };
    for (const Case& c : cases) {
        setBytes(driverKey(), u"AlsoInheritFromPdl", win::REG_BINARY, c.bytes.data(),
                 c.bytes.size());
        FilterStore store(queue(), kXps, false);
        EXPECT_EQ(clsids(store.ReadFilterAddRemoveAndReplaceListFromRegistry()), c.overrides)
            << c.bytes.size();
    }
}

TEST_F(FilterStoreAssembly, AnInheritanceValueOfOneToThreeBytesIsRefused) {
    // These sizes lie between an empty value, which inherits, and the four bytes a full number
    // needs. The exception must leave GetFilterStore and not be turned into a false result.
    for (const std::size_t size : {1u, 2u, 3u}) {
        const win::BYTE bytes[3] = {1, 0, 0};
        setBytes(driverKey(), u"AlsoInheritFromPdl", win::REG_BINARY, bytes, size);
        FilterStore store(queue(), kXps, false);
        EXPECT_TRUE(
            corvane::testing::captureException<CPExceptionNotEnoughBytesForDesiredDataType>([&] {
                store.GetFilterStore(false);
            }).has_value())
            << size;
    }
}

// Decimal digits are ASCII, so copying them one by one into wider units is exact: 7 gives "Case7".
std::u16string caseName(int number) {
    const std::string digits = std::to_string(number);
    return u"Case" + std::u16string(digits.begin(), digits.end());
}

// Filter DLLs an override names, signed by a signer the machine trusts or
// left unsigned, each in a folder of its own with the DLLs it declares.
class SignedOverrides : public FilterStoreAssembly {
protected:
    void SetUp() override {
        // The base set-up installs the driver and the queue that parse() builds its stores on. It
        // has to come first, and the skip below then ends only this class's own part.
        FilterStoreAssembly::SetUp();
        if (!CodeSigning::toolsPresent()) {
            GTEST_SKIP() << "openssl and osslsigncode are needed";
        }
        signing_ = std::make_unique<CodeSigning>(machineFolder() / "signing");
        const auto root = signing_->root("Filter Test Root");
        signer_ = signing_->signer("Filter Test Signer", root);
        // Only this root joins the trusted store. The foreign root below is created in the same
        // way but not added, which is the sole difference between the two signers.
        ASSERT_EQ(machine::addCertificate(machine::CertificateStore::TrustedRoots, root.pem()), 0u);
        const auto foreignRoot = signing_->root("Foreign Root");
        foreign_ = signing_->signer("Foreign Signer", foreignRoot);
        foreignChain_ = foreignRoot;

        // Each folder differs from this complete one in a single respect, so a refusal can be
        // traced to one cause. The dependents lie beside the filter under the names it declares.
        place("Signed/filter.dll", "filterwithdependents.dll", true);
        place("Signed/filterdep1.dll", "filterdependent.dll", true);
        place("Signed/filterdep2.dll", "filterdependent.dll", true);
        // Here the filter alone lacks a signature. Its dependents are signed, so they cannot be
        // the cause of the refusal.
        place("Unsigned/filter.dll", "filterwithdependents.dll", false);
        place("Unsigned/filterdep1.dll", "filterdependent.dll", true);
        place("Unsigned/filterdep2.dll", "filterdependent.dll", true);
        place("HalfSigned/filter.dll", "filterwithdependents.dll", true);
        place("HalfSigned/filterdep1.dll", "filterdependent.dll", true);
        // The second dependent is the unsigned one, so a check that stopped after the first would
        // wrongly accept this folder.
        place("HalfSigned/filterdep2.dll", "filterdependent.dll", false);
        place("Newer/filter.dll", "filterneedsnewerproxy.dll", true);
        place("Apart/filter.dll", "filterwithshareddependent.dll", true);
        // Links to files that are not signed, in place of the filter and of
        // a dependent.
        place("Unsigned/plain.dll", "filterdependent.dll", false);
        fs::create_directories(driveC() / "Linked");
        // The link's target is unsigned while the dependents beside it are signed copies, so the
        // outcome depends on the filter's link being followed.
        fs::create_symlink(driveC() / "Unsigned/filter.dll", driveC() / "Linked/filter.dll");
        fs::copy(driveC() / "Signed/filterdep1.dll", driveC() / "Linked/filterdep1.dll");
        fs::copy(driveC() / "Signed/filterdep2.dll", driveC() / "Linked/filterdep2.dll");
        fs::create_directories(driveC() / "LinkedDependent");
        fs::copy(driveC() / "Signed/filter.dll", driveC() / "LinkedDependent/filter.dll");
        fs::copy(driveC() / "Signed/filterdep1.dll", driveC() / "LinkedDependent/filterdep1.dll");
        fs::create_symlink(driveC() / "Unsigned/plain.dll",
                           driveC() / "LinkedDependent/filterdep2.dll");
        fs::create_directories(driveC() / "Foreign");
        // This file is signed correctly and the foreign root is passed along as its chain. What it
        // lacks is a root in the machine's trusted store. The fixture used declares no dependents
        // that could interfere.
        signing_->sign(foreign_, unsignedCopy("filterwithoutversion.dll"),
                       driveC() / "Foreign/filter.dll", "sha256", {foreignChain_});
    }

    // Copies each fixture once into the signing folder and reuses the copy afterwards, so signing
    // does not work on the shared fixture files.
    fs::path unsignedCopy(const char* fixtureName) {
        const fs::path copy = machineFolder() / "signing" / fixtureName;
        if (!fs::exists(copy)) {
            fs::copy_file(fs::path(CORVANE_FILTER_FIXTURES) / fixtureName, copy);
        }
        return copy;
    }
    void place(const std::string& relative, const char* fixtureName, bool sign) {
        const fs::path target = driveC() / relative;
        fs::create_directories(target.parent_path());
        // place may be called twice for one path, as the shared dependent's test does.
        // fs::copy_file without options fails if the target exists, so the old file is removed
        // first.
        fs::remove(target);
        if (sign) {
            signing_->sign(signer_, unsignedCopy(fixtureName), target);
        } else {
            fs::copy_file(unsignedCopy(fixtureName), target);
        }
    }

    // Writes the values to a subkey and parses that subkey alone, so the result does not depend on
    // the other overrides. Empty means the override was refused.
    std::optional<CTargetFilter> parse(const Values& values) {
        // A fresh number for each call keeps values of an earlier case, such as MinRequiredProxy,
        // from remaining in the key of the next.
        const std::u16string name = caseName(++cases_);
        writeOverride(pdlFilters(u"Xps"), name.c_str(), values);
        FilterStore store(queue(), kXps, false);
        CTargetFilter filter;
        const std::u16string key = pdlFilters(u"Xps") + u"\\" + name;
        if (!FilterStoreTestAccess::parseOverride(store, key.c_str(), filter)) {
            return std::nullopt;
        }
        return filter;
    }
    // Starts from values that pass when the DLL does, then replaces or adds those in changes.
    // Changing a value to empty text stores an empty value, it does not leave the value out.
    static Values
    addition(const std::u16string& dllPath,
             std::initializer_list<std::pair<const std::u16string, std::u16string>> changes = {}) {
        Values values = {{u"Action", u"add"},
                         {u"CLSID", kClsidD},
                         {u"Priority", u"OPTIMIZATION.3"},
                         {u"DllPath", dllPath}};
        for (const auto& [name, text] : changes) {
            values[name] = text;
        }
        return values;
    }

    std::unique_ptr<CodeSigning> signing_;
    CodeSigning::Identity signer_;
    CodeSigning::Identity foreign_;
    CodeSigning::Identity foreignChain_;
    int cases_ = 0;
};

TEST_F(SignedOverrides, AnOverrideMustPassEveryCheck) {
    const std::u16string kSigned = u"C:\\Signed\\filter.dll";
    struct Case {
        const char* what;
        Values values;
        bool kept;
    };
    const Case cases[] = {
        {"a signed DLL with signed dependents", addition(kSigned), true},
        {"\"Add\" in another case", addition(kSigned, {{u"Action", u"Add"}}), true},
        {"MinRequiredProxy V1.0", addition(kSigned, {{u"MinRequiredProxy", u"V1.0"}}), true},
        {"MinRequiredProxy of blanks", addition(kSigned, {{u"MinRequiredProxy", u"   "}}), true},
        {"MinRequiredProxy V1.1", addition(kSigned, {{u"MinRequiredProxy", u"V1.1"}}), false},
        {"action none", addition(kSigned, {{u"Action", u"none"}}), false},
        {"an unknown action", addition(kSigned, {{u"Action", u"delete"}}), false},
        {"no action", addition(kSigned, {{u"Action", u""}}), false},
        {"a CLSID of 37 characters",
         addition(kSigned, {{u"CLSID", u"{0000000D-0000-0000-0000-00000000000}"}}), false},
        {"an unknown class", addition(kSigned, {{u"Priority", u"LATE.3"}}), false},
        {"no priority", addition(kSigned, {{u"Priority", u""}}), false},
        {"a missing DLL", addition(u"C:\\Signed\\absent.dll"), false},
        {"an unsigned DLL", addition(u"C:\\Unsigned\\filter.dll"), false},
        {"an unsigned dependent", addition(u"C:\\HalfSigned\\filter.dll"), false},
        {"a DLL for a newer proxy", addition(u"C:\\Newer\\filter.dll"), false},
        {"a link to an unsigned DLL", addition(u"C:\\Linked\\filter.dll"), false},
        {"a link to an unsigned dependent", addition(u"C:\\LinkedDependent\\filter.dll"), false},
        {"a DLL of an untrusted signer", addition(u"C:\\Foreign\\filter.dll"), false},
        {"a quoted path", addition(u"\"C:\\Signed\\filter.dll\""), false},
    };
    for (const Case& c : cases) {
        const std::optional<CTargetFilter> filter = parse(c.values);
        EXPECT_EQ(filter.has_value(), c.kept) << c.what;
        if (filter) {
            EXPECT_EQ(filter->m_action, CTargetFilter::ACTION_ADD) << c.what;
            // "OPTIMIZATION.3" splits into a class, worth 4000 and kept in the upper 16 bits, and
            // the number after the dot in the lower 16: 4000 * 65536 + 3 = 262144003.
            EXPECT_EQ(filter->m_priority, (4000u << 16) | 3u) << c.what;
            EXPECT_EQ(textOf(filter->m_name), u"filter.dll") << c.what;
            // The path keeps the spelling given in the registry, unlike the paths of listed
            // filters, which come back in lower case.
            EXPECT_EQ(textOf(filter->m_path), kSigned) << c.what;
        }
    }
}

TEST_F(SignedOverrides, ADeclaredDependentIsVerifiedWhereverItPoints) {
    fs::create_directories(driveC() / "Shared");
    // The filter in C:\Apart is signed and stays the same throughout. Only this dependent, in
    // another folder, changes from unsigned to signed, so it alone decides between the two
    // results.
    fs::copy_file(unsignedCopy("filterdependent.dll"), driveC() / "Shared" / "shared.dll");
    EXPECT_FALSE(parse(addition(u"C:\\Apart\\filter.dll")).has_value());
    place("Shared/shared.dll", "filterdependent.dll", true);
    EXPECT_TRUE(parse(addition(u"C:\\Apart\\filter.dll")).has_value());
}

TEST_F(SignedOverrides, ARemovalNeedsNoPriorityAndNoDll) {
    const std::optional<CTargetFilter> filter = parse(removal(kClsidA));
    ASSERT_TRUE(filter.has_value());
    EXPECT_EQ(filter->m_action, CTargetFilter::ACTION_REMOVE);
    // A removal is matched by CLSID, so the fields an addition needs stay at zero or empty.
    EXPECT_EQ(filter->m_priority, 0u);
    EXPECT_TRUE(filter->m_name.IsEmpty());
    EXPECT_TRUE(filter->m_path.IsEmpty());
    EXPECT_EQ(textOf(FilterStore::CLSIDToString(filter->m_clsid)), kClsidA);
}

TEST_F(SignedOverrides, TheSystemsConversionFiltersAreTakenFromTheDriver) {
    // The file name is recognised in either case, and even in a quoted path with an argument after
    // it, a form refused for other DLLs. The folder given is replaced by the driver's own.
    for (const char16_t* dllPath :
         {u"C:\\Windows\\System32\\MSXPSPS.dll", u"\"C:\\Windows\\msxpsps.dll\" /x"}) {
        const std::optional<CTargetFilter> filter = parse(addition(dllPath));
        ASSERT_TRUE(filter.has_value()) << narrow(dllPath);
        EXPECT_EQ(textOf(filter->m_path), driverFolder_ + u"msxpsps.dll") << narrow(dllPath);
    }
}

TEST_F(SignedOverrides, OnlyOverridesThatPassJoinTheStore) {
    writeOverride(pdlFilters(u"Xps"), u"A", addition(u"C:\\Signed\\filter.dll"));
    writeOverride(pdlFilters(u"Xps"), u"B",
                  addition(u"C:\\Unsigned\\filter.dll", {{u"CLSID", kClsidC}}));
    writeOverride(driverFilters(), u"C",
                  addition(u"C:\\HalfSigned\\filter.dll", {{u"CLSID", kClsidB}}));
    FilterStore store(queue(), kXps, false);
    // Two of the three overrides are refused, yet the answer is true. A refused override is left
    // out while reading, whereas one that was read and then cannot be applied makes the answer
    // false.
    EXPECT_TRUE(store.GetFilterStore(false));
    // The accepted addition comes after the filters of the default list, which keep their places.
    EXPECT_EQ(names(store),
              (std::vector<std::u16string>{u"filtera.dll", u"filterb.dll", u"filter.dll"}));
    EXPECT_EQ(paths(store).back(), u"C:\\Signed\\filter.dll");
}

} // namespace
