// The platform object's debug flags, FeatureChangeDebugger file and debug box.
#include "errors/ExceptionClasses.h"
#include "hosting/CorvanePlatformUtilities.h"
#include "platform/WinError.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Writes values under the Debug key of the machine's registry and asks a new platform object about
// them.
class PlatformDebugFlags : public corvane::testing::FreshMachineTest {
protected:
    // Creating a key that exists opens it, so repeated calls in one test add values side by side.
    // A failed ASSERT leaves this helper but not the calling test, which goes on to its own
    // checks.
    static void setValue(const char16_t* name, win::DWORD type, std::vector<win::BYTE> bytes) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE, u"Software\\Kelvo\\Corvane\\Debug",
                                       0, nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        // The size is the exact byte count, which lets a test store a value that is empty or too
        // short.
        ASSERT_EQ(win::RegSetValueExW(key, name, 0, type, bytes.data(),
                                      static_cast<win::DWORD>(bytes.size())),
                  0);
        win::RegCloseKey(key);
    }
    CorvanePlatformUtilities platform;
};

TEST_F(PlatformDebugFlags, AMissingKeyOrValueIsNotSet) {
    // Three ways to be unset follow in order: no key at all, a key without the asked value, and a
    // value that holds no bytes.
    EXPECT_FALSE(platform.CheckWhetherAFlagIsSet("AnyFlag"));
    setValue(u"Other", win::REG_DWORD, {1, 0, 0, 0});
    EXPECT_FALSE(platform.CheckWhetherAFlagIsSet("AnyFlag"));
    // Zero bytes count as not set, unlike a value of one to three bytes, of which the two-byte one
    // below throws.
    setValue(u"Empty", win::REG_BINARY, {});
    EXPECT_FALSE(platform.CheckWhetherAFlagIsSet("Empty"));
}

// One stored value and the answer expected for it; the name also labels a failure.
struct FlagCase {
    const char* name;
    win::DWORD type;
    std::vector<win::BYTE> bytes;
    bool expected;
};

TEST_F(PlatformDebugFlags, TheFirstFourBytesDecideWhateverTheType) {
    // Four bytes are tested for being non-zero. QwordLow has its 1 in the third byte and is set,
    // while QwordHighOnly has it in the fifth, past the part that is read. Binary is set by the
    // 0x80 in its fourth byte; the 9 after it plays no part.
    const FlagCase cases[] = {
        {"DwordOne", win::REG_DWORD, {1, 0, 0, 0}, true},
        {"DwordZero", win::REG_DWORD, {0, 0, 0, 0}, false},
        {"QwordLow", win::REG_QWORD, {0, 0, 1, 0, 0, 0, 0, 0}, true},
        {"QwordHighOnly", win::REG_QWORD, {0, 0, 0, 0, 1, 0, 0, 0}, false},
        {"Binary", win::REG_BINARY, {0, 0, 0, 0x80, 9}, true},
    };
    for (const FlagCase& c : cases) {
        // Widens the name one character at a time, which is right for ASCII names such as these.
        const std::u16string name(c.name, c.name + std::char_traits<char>::length(c.name));
        setValue(name.c_str(), c.type, c.bytes);
        EXPECT_EQ(platform.CheckWhetherAFlagIsSet(c.name), c.expected) << c.name;
    }
}

TEST_F(PlatformDebugFlags, AValueShorterThanFourBytesThrows) {
    // Two bytes are neither nothing nor enough, so the query reports an error rather than padding
    // the value with zeros.
    setValue(u"Short", win::REG_BINARY, {1, 0});
    EXPECT_THROW(platform.CheckWhetherAFlagIsSet("Short"),
                 CPExceptionNotEnoughBytesForDesiredDataType);
}

// The two ends of the generated text. Checking both shows that the template was written whole
// without repeating it here.
constexpr const char* kFirstLine = "// FeatureChangeDebugger Configuration File\r\n";
constexpr const char* kLastLine = ";   PRIV_UI_NL_MODIFIER\r\n";

// Binary mode keeps the \r\n pairs as they are on disk. A file that cannot be opened gives an
// empty string.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Copies the bytes before any temporary from GetAsUtf8() ends. The copy stops at the first zero
// byte.
std::string utf8(const CXString& text) {
    return std::string(text.GetAsUtf8().data());
}

// Each test gets its own platform object, because the object remembers the configuration file's
// name once a call has succeeded.
class FeatureChangeDebuggerFile : public corvane::testing::FreshMachineTest {
protected:
    CorvanePlatformUtilities platform;
};

TEST_F(FeatureChangeDebuggerFile, IsMadeFromTheTemplateThenReadAsItIs) {
    // Makes the hinted folder alone; the Debug folder below it has to come from the call.
    fs::create_directories(machineFolder() / "drive_c" / "Hint");
    const CXString contents =
        platform.GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
            CXString(u"C:\\Hint"));
    const fs::path file =
        machineFolder() / "drive_c" / "Hint" / "Debug" / "FeatureChangeDebuggerConfiguration.txt";
    const std::string written = fileText(file);
    EXPECT_EQ(utf8(contents), written);
    ASSERT_TRUE(written.starts_with(kFirstLine)); // no byte-order mark
    EXPECT_TRUE(written.ends_with(kLastLine));
    std::size_t lines = 0;
    // Counts the line ends, stepping over both characters of a pair so that none is counted twice.
    for (std::size_t at = written.find("\r\n"); at != std::string::npos;
         at = written.find("\r\n", at + 2)) {
        ++lines;
    }
    EXPECT_EQ(lines, 28u);
    // The first \n must belong to the first \r\n, so no bare line feed comes before it.
    EXPECT_EQ(written.find('\n'), written.find("\r\n") + 1);
    EXPECT_NE(written.find("//   Delimiters are whitespace | , \\ / +\r\n"), std::string::npos);

    // Replaces the template with other text, including a two-byte UTF-8 character. Getting it back
    // shows that the next call reads the file again and neither returns remembered text nor writes
    // the template over it. The temporary stream closes at the end of this statement, before that
    // read.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "; mine \xC3\xA9\r\n";
    // The name is kept, whatever a later hint says.
    EXPECT_EQ(utf8(platform.GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
                  CXString(u"C:\\Elsewhere"))),
              "; mine \xC3\xA9\r\n");
    // The second hint must not even create its folder.
    EXPECT_FALSE(fs::exists(machineFolder() / "drive_c" / "Elsewhere"));
}

TEST_F(FeatureChangeDebuggerFile, AnEmptyHintUsesTheCurrentDirectory) {
    const fs::path work = machineFolder() / "work";
    fs::create_directories(work);
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process, so it is put back right after the call,
    // before a failing check could leave it changed.
    fs::current_path(work);
    const CXString contents =
        platform.GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(CXString());
    fs::current_path(before);
    EXPECT_TRUE(utf8(contents).starts_with(kFirstLine));
    EXPECT_TRUE(fs::is_regular_file(work / "Debug" / "FeatureChangeDebuggerConfiguration.txt"));
}

TEST_F(FeatureChangeDebuggerFile, AFolderThatCannotBeMadeGivesTheEmptyTextAndIsTriedAgain) {
    fs::create_directories(machineFolder() / "drive_c");
    // A plain file with the hinted name means that no Debug folder can be made below it.
    std::ofstream(machineFolder() / "drive_c" / "Blocked") << "a file in the way";
    EXPECT_TRUE(platform
                    .GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
                        CXString(u"C:\\Blocked"))
                    .IsEmpty());
    // The failed call must not have fixed a name: the same object accepts this new hint and writes
    // the template there.
    fs::create_directories(machineFolder() / "drive_c" / "Open");
    EXPECT_TRUE(utf8(platform.GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
                         CXString(u"C:\\Open")))
                    .starts_with(kFirstLine));
}

TEST_F(FeatureChangeDebuggerFile, AMovedObjectTakesTheNameAlong) {
    fs::create_directories(machineFolder() / "drive_c" / "First");
    // Fixes the name under First; the returned text does not matter here.
    platform.GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
        CXString(u"C:\\First"));
    CorvanePlatformUtilities moved(std::move(platform));
    fs::create_directories(machineFolder() / "drive_c" / "Second");
    moved.GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
        CXString(u"C:\\Second"));
    // The moved-to object still uses the file under First, so the new hint leaves Second without a
    // Debug folder.
    EXPECT_FALSE(fs::exists(machineFolder() / "drive_c" / "Second" / "Debug"));
    // The moved-from object starts again.
    platform.GetFeatureChangeDebuggerConfigurationFileContentsFromLocationHint(
        CXString(u"C:\\Second"));
    // The source lost its name in the move, so the same hint that was ignored above now takes
    // effect.
    EXPECT_TRUE(fs::exists(machineFolder() / "drive_c" / "Second" / "Debug"));
}

TEST_F(FeatureChangeDebuggerFile, TheDebugBoxIsShownOnTheDesktop) {
    // The title and the text are searched for separately, so the check does not depend on how the
    // log lays out a box.
    platform.displayDebugMessageForLowLevelUtilities("Box Title", "Box message text");
    const std::string log = fileText(machineFolder() / "desktop.log");
    EXPECT_NE(log.find("Box Title"), std::string::npos) << log;
    EXPECT_NE(log.find("Box message text"), std::string::npos) << log;
}

} // namespace

namespace {

class LongComputerName : public corvane::testing::FreshMachineTest {};

TEST_F(LongComputerName, ARegistryNameLongerThanFifteenIsCutNotLost) {
    win::HKEY key = nullptr;
    ASSERT_EQ(
        win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE,
                             u"SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName", 0,
                             nullptr, 0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
        0);
    // Has 23 characters; the first fifteen are BUILDSERVER-NUM.
    const std::u16string name = u"BUILDSERVER-NUMBER-0042";
    // The size is in bytes and includes the terminating zero: (23 + 1) * 2 = 48.
    ASSERT_EQ(win::RegSetValueExW(key, u"ComputerName", 0, win::REG_SZ,
                                  reinterpret_cast<const win::BYTE*>(name.c_str()),
                                  static_cast<win::DWORD>((name.size() + 1) * 2)),
              0);
    win::RegCloseKey(key);
    corvane::testing::ScopedUnitTestScope unitTest; // a failure would throw
    EXPECT_EQ(CorvanePlatformUtilities().getComputerNameForLowLevelUtilities(), "BUILDSERVER-NUM");
}

TEST_F(LongComputerName, ALongHostNameGivesItsNetBiosForm) {
    // A host name of its own needs a UTS name space, which a container may refuse.
    const pid_t child = ::fork();
    // A failed check in the child would not reach the parent, so the result travels as the exit
    // code: 0 for a match, 1 for a wrong name, 2 when the host name could not be set. _exit also
    // keeps the child from running the test program's own exit work.
    if (child == 0) {
        if (::unshare(CLONE_NEWUTS) != 0) {
            ::_exit(2);
        }
        const char host[] = "very-long-host-name-of-a-build-machine.example.org";
        // The length leaves out the terminating zero, which is not part of a host name.
        if (::sethostname(host, sizeof host - 1) != 0) {
            ::_exit(2);
        }
        // The expected text is the first fifteen characters in upper case, including the hyphen at
        // the end.
        const std::string name = CorvanePlatformUtilities().getComputerNameForLowLevelUtilities();
        ::_exit(name == "VERY-LONG-HOST-" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit code, so this must hold before the code is read.
    ASSERT_TRUE(WIFEXITED(status));
    // A refusal is sorted out first, or the comparison below would report it as a wrong name.
    if (WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "no UTS name space here";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
