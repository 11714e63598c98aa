// The desktop helpers' names and versions: the sibling-DLL path, module names,
// file versions, the computer's names and addresses, the architecture, the
// hive by hosting context and the registry-safe printer and port keys.
#include "system/desktop/WinUtilities.h"
#include "system/desktop/WindowsDesktopUtilities.h"

#include "errors/ExceptionClasses.h"
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/shell/KnownFolders.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

// Opens the vector-to-pointer helper to the tests. The vector is passed by reference, so the
// pointer that comes back can be compared with the caller's own data().
struct WindowsDesktopUtilitiesTestAccess {
    static unsigned char* pointerOf(std::vector<unsigned char>& bytes) {
        return WindowsDesktopUtilities::getUint8PtrFromVector(bytes);
    }
};

namespace {

using namespace win;

// Copies by length and not up to the first null, so a stray null inside a value would show up as a
// difference in the comparison.
std::u16string text(const CXString& value) {
    return std::u16string(static_cast<const char16_t*>(value),
                          static_cast<std::size_t>(value.GetLength()));
}

// Stores a string under the local machine root, creating the key on the way. The stored size
// counts the terminating null, two bytes a character.
void writeMachineText(const std::u16string& key, const std::u16string& name,
                      const std::u16string& value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &opened, nullptr),
              0);
    ASSERT_EQ(RegSetValueExW(opened, name.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(value.c_str()),
                             static_cast<DWORD>((value.size() + 1) * 2)),
              0);
    RegCloseKey(opened);
}

class DesktopNames : public corvane::testing::FreshMachineTest {
protected:
    // Clears the scripted print context even when an assertion ends a test early, so that the next
    // test does not inherit it.
    ~DesktopNames() override { machine::clearPrintExecutionData(); }

    // Writes the two registry values that the name lookups read. They are set separately because
    // the tests need them both equal and different.
    static void nameTheComputer(const std::u16string& netBios, const std::u16string& dns) {
        writeMachineText(u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                         u"ComputerName", netBios);
        writeMachineText(u"SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters", u"Hostname",
                         dns);
    }
};

TEST_F(DesktopNames, TheSiblingDllPathFitsWhilePathAndNameStayUnder260Characters) {
    const std::u16string executable = text(WindowsDesktopUtilities::getModuleName(nullptr));
    // Keeps the subtractions below from wrapping round, as the sizes are unsigned, and leaves room
    // for a name of some length.
    ASSERT_LT(executable.size(), 250u);
    // The + 1 keeps the trailing backslash, so the expected path is simply folder plus name.
    const std::u16string folder = executable.substr(0, executable.rfind(u'\\') + 1);
    // The limit counts the full executable path plus the new name, although the result replaces
    // the executable's own name. With a path of 100 characters this name has 159, and the sum of
    // 259 is just accepted.
    const std::u16string fits(259 - executable.size(), u'f');
    WCHAR buffer[260];
    ASSERT_TRUE(WindowsDesktopUtilities::getFullPathForDependentDllInSameFolder(
        nullptr, fits.c_str(), buffer, 260));
    EXPECT_EQ(std::u16string(buffer), folder + fits);

    // One character more brings the sum to 260, which is refused.
    const std::u16string tooLong(260 - executable.size(), u'f');
    EXPECT_FALSE(WindowsDesktopUtilities::getFullPathForDependentDllInSameFolder(
        nullptr, tooLong.c_str(), buffer, 260));
    // A name that is too long empties the buffer, so a caller that ignores the result does not go
    // on with the earlier path.
    EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(DesktopNames, TheSiblingDllPathLeavesTheBufferAloneWithoutAName) {
    // Four characters without a terminator, hence the explicit length in the comparison. Unlike a
    // name that is too long, a missing name must not touch the buffer.
    WCHAR buffer[4] = {u'k', u'e', u'e', u'p'};
    EXPECT_FALSE(WindowsDesktopUtilities::getFullPathForDependentDllInSameFolder(nullptr, nullptr,
                                                                                 buffer, 4));
    EXPECT_EQ(std::u16string(buffer, 4), u"keep");
    EXPECT_FALSE(WindowsDesktopUtilities::getFullPathForDependentDllInSameFolder(nullptr, u"x.dll",
                                                                                 nullptr, 260));
}

TEST_F(DesktopNames, TheFreeModuleNameIsTheExecutablesPath) {
    EXPECT_EQ(WinUtilities::getModuleName(nullptr),
              text(WindowsDesktopUtilities::getModuleName(nullptr)));
    // A string cut to the size of the buffer instead of the length of the path would carry nulls
    // at its end.
    EXPECT_EQ(WinUtilities::getModuleName(nullptr).find(u'\0'), std::u16string::npos);
}

TEST_F(DesktopNames, FileVersionsComeFromTheVersionResource) {
    // Starts with a value that is not the expected one, so the check below proves that the call
    // wrote to it.
    std::uint64_t version = 7;
    ASSERT_TRUE(WindowsDesktopUtilities::getFileVersion(CORVANE_VERSIONED_DLL, version));
    // Four 16-bit fields are packed from the top down: 10 in bits 48 to 63, 20 in 32 to 47, 30 in
    // 16 to 31 and 40 in the lowest. The displayed form lists them in the same order.
    EXPECT_EQ(version, (std::uint64_t{10} << 48) | (std::uint64_t{20} << 32) | (30u << 16) | 40u);
    EXPECT_EQ(WindowsDesktopUtilities::getDisplayableFileVersion(CORVANE_VERSIONED_DLL),
              "10.20.30.40");
    EXPECT_FALSE(WindowsDesktopUtilities::getFileVersionBlock(CORVANE_VERSIONED_DLL).empty());
}

TEST_F(DesktopNames, AFileWithoutVersionHasNone) {
    std::uint64_t version = 7;
    EXPECT_FALSE(WindowsDesktopUtilities::getFileVersion(CORVANE_UNVERSIONED_DLL, version));
    // A failed lookup sets the version to zero and does not leave the caller's 7 in place.
    EXPECT_EQ(version, 0u);
    EXPECT_EQ(WindowsDesktopUtilities::getDisplayableFileVersion(CORVANE_UNVERSIONED_DLL), "");
    // A path that does not exist gives an empty block, not an exception.
    EXPECT_TRUE(WindowsDesktopUtilities::getFileVersionBlock("/no/such/file.dll").empty());
}

TEST_F(DesktopNames, KnownFoldersComeFromTheShell) {
    EXPECT_EQ(WindowsDesktopUtilities::getKnownFolderPathFromShell(FOLDERID_ProgramData, 0),
              "C:\\ProgramData");
    // A made-up identifier that the shell has no folder for.
    const GUID unknown = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(WindowsDesktopUtilities::getKnownFolderPathFromShell(unknown, 0), "");
    // While this scope is alive, the failure that gave an empty string above is thrown as a
    // runtime_error, which lets the test read the report.
    corvane::testing::ScopedUnitTestScope scope;
    try {
        WindowsDesktopUtilities::getKnownFolderPathFromShell(unknown, 0);
        FAIL() << "no report";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // rfind with position 0 can match only at the start, so this checks the prefix without
        // searching the rest of the message.
        EXPECT_EQ(message.rfind("WindowsDesktopUtilities::getKnownFolderPathFromShell(): ", 0), 0u)
            << message;
        EXPECT_NE(message.find(": failed to get path for specified REFKNOWNFOLDERID via "
                               "SHGetKnownFolderPath()"),
                  std::string::npos)
            << message;
    }
}

TEST_F(DesktopNames, APointerIntoAnEmptyVectorIsRefused) {
    // An empty vector has no element to point to, so the helper throws where data() would return a
    // pointer that must not be used.
    std::vector<unsigned char> empty;
    try {
        WindowsDesktopUtilitiesTestAccess::pointerOf(empty);
        FAIL() << "no exception";
    } catch (const CPExceptionOutOfRange& error) {
        EXPECT_STREQ(error.getExceptionLocationFunctionName(), "getUint8PtrFromVector");
        EXPECT_STREQ(error.getExceptionMessage(),
                     "Attempted to get a pointer to an unallocated buffer. Note that the pointer "
                     "is not valid now and would be changed by a call to resize().");
    }
    // One element is enough for a valid pointer, and it must be the vector's own storage, not a
    // copy.
    std::vector<unsigned char> one(1);
    EXPECT_EQ(WindowsDesktopUtilitiesTestAccess::pointerOf(one), one.data());
}

TEST_F(DesktopNames, EqualNamesAreListedOnceAndACaseOnlyDifferenceTwice) {
    // The NetBIOS name comes first in the list and the DNS name second. When both are the same the
    // second is left out, so entry 1 is already something else.
    nameTheComputer(u"KELVO-PC", u"KELVO-PC");
    std::vector<std::string> list =
        WindowsDesktopUtilities::getNamesAndIpAddressesForThisComputer();
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0], "KELVO-PC");
    EXPECT_NE(list[1], "KELVO-PC");

    // The names are compared with regard to case, so these two both stay.
    nameTheComputer(u"KELVO-PC", u"kelvo-pc");
    EXPECT_EQ(WindowsDesktopUtilities::getNetBiosNameOfThisComputer(), "KELVO-PC");
    EXPECT_EQ(WindowsDesktopUtilities::getDnsHostNameOfThisComputer(), "kelvo-pc");
    list = WindowsDesktopUtilities::getNamesAndIpAddressesForThisComputer();
    // Two names and at least one address.
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[1], "kelvo-pc");
}

TEST_F(DesktopNames, AddressTextsCarryNoNulAndIncludeTheLoopback) {
    const std::vector<std::string> list =
        WindowsDesktopUtilities::getNamesAndIpAddressesForThisComputer();
    bool loopback = false;
    for (const std::string& item : list) {
        // A text built from a whole fixed-size buffer would contain nulls and then fail
        // comparisons although it prints correctly.
        EXPECT_EQ(item.find('\0'), std::string::npos) << item;
        // Once found, the flag stays set; the position of the loopback in the list does not
        // matter.
        loopback = loopback || item == "127.0.0.1";
    }
    EXPECT_TRUE(loopback);
}

TEST_F(DesktopNames, OnlyAnX64MachineCountsAsX64) {
    EXPECT_TRUE(WindowsDesktopUtilities::is_x64Windows());
    // Starts from the current record so that the native machine is the one thing that changes,
    // which ties the new answer to that field.
    machine::WindowsVersionRecord record = machine::windowsVersion();
    record.nativeMachine = 0xAA64;
    ASSERT_EQ(machine::setWindowsVersion(record), 0u);
    EXPECT_FALSE(WindowsDesktopUtilities::is_x64Windows());
}

TEST_F(DesktopNames, TheSpoolerAndItsIsolationHostUseTheMachineHive) {
    // The spooler service and its isolation host read the machine's hive; the application, the
    // filter pipeline and the WOW64 context read the current user's.
    const std::pair<PRINT_EXECUTION_CONTEXT, HKEY> cases[] = {
        {PRINT_EXECUTION_CONTEXT_APPLICATION, HKEY_CURRENT_USER},
        {PRINT_EXECUTION_CONTEXT_SPOOLER_SERVICE, HKEY_LOCAL_MACHINE},
        {PRINT_EXECUTION_CONTEXT_SPOOLER_ISOLATION_HOST, HKEY_LOCAL_MACHINE},
        {PRINT_EXECUTION_CONTEXT_FILTER_PIPELINE, HKEY_CURRENT_USER},
        {PRINT_EXECUTION_CONTEXT_WOW64, HKEY_CURRENT_USER},
    };
    for (const auto& [context, hive] : cases) {
        machine::setPrintExecutionData(context, 0);
        EXPECT_EQ(WindowsDesktopUtilities::GetRegistryHiveByContext(), hive) << context;
    }
    // With no print context scripted, the answer falls back to the current user's hive.
    machine::clearPrintExecutionData();
    EXPECT_EQ(WindowsDesktopUtilities::GetRegistryHiveByContext(), HKEY_CURRENT_USER);
}

TEST_F(DesktopNames, PrinterAndPortNamesBecomeSafeKeyNames) {
    // Each reserved character becomes a comma and two letters: backslash gives ",BS", slash ",FS"
    // and dot ",DT". The name is cut at its first comma, so ",x" is gone; the commas in the result
    // come from the replacements.
    EXPECT_EQ(text(WindowsDesktopUtilities::ConvertPrinterNameToSafeRegistryKeyName(
                  CXString(u"a\\b/c.,x"), nullptr)),
              u"a,BSb,FSc,DT");
    EXPECT_EQ(text(WindowsDesktopUtilities::ConvertPrinterNameToSafeRegistryKeyName(
                  CXString(u"Office"), nullptr)),
              u"Office");
    // The port follows another rule: backslashes turn into forward slashes, and the text from the
    // comma on is dropped. With no printer name, the key starts at PrinterPorts.
    EXPECT_EQ(text(WindowsDesktopUtilities::CombinePrinterNameAndPortIntoSafeRegistryKeyName(
                  CXString(u""), CXString(u"\\\\srv\\p1,x"), nullptr)),
              u"PrinterPorts\\//srv/p1");
    // Without a port the key ends at PrinterPorts, with no backslash after it.
    EXPECT_EQ(text(WindowsDesktopUtilities::CombinePrinterNameAndPortIntoSafeRegistryKeyName(
                  CXString(u"Office"), CXString(u""), nullptr)),
              u"Office\\PrinterPorts");
    // The printer name is cut at its comma here as well, so "Office, on USB" and "Office" lead to
    // the same key for the same port.
    EXPECT_EQ(text(WindowsDesktopUtilities::CombinePrinterNameAndPortIntoSafeRegistryKeyName(
                  CXString(u"Office, on USB"), CXString(u"USB001"), nullptr)),
              u"Office\\PrinterPorts\\USB001");
}

} // namespace
