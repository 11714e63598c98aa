/*
 * Checks the translation of names between Windows and Linux. fullForm turns a name into an
 * absolute Windows path, toLinux finds the Linux path for a name, and fromLinux goes the other
 * way. The first is tested on text alone, without the file fixture, while the other two need the
 * machine's folders. Functions with an error argument report failure by an empty result together
 * with a code.
 */
#include "platform/kernel/WindowsPath.h"
#include "platform/WinError.h"
#include "support/FileTestSupport.h"

#include <gtest/gtest.h>

namespace {

using PathTest = corvane::testing::FileTest;
using win::WindowsPath;

struct FullFormCase {
    const char16_t* name;
    const char16_t* expected;
};

class FullForm : public ::testing::TestWithParam<FullFormCase> {};

TEST_P(FullForm, FollowsTheWindowsRules) {
    // Starts at a nonzero value so the check below proves that success sets it to 0.
    win::DWORD error = 99;
    EXPECT_EQ(WindowsPath::fullForm(GetParam().name, error), GetParam().expected);
    EXPECT_EQ(error, 0u);
}

// Going up stops at the root: C:\..\..\x gives C:\x, and for a share the root is \\server\share,
// so three steps up from a still end there. Dots and spaces at the end of a name are dropped, a
// closing backslash is kept, and a Linux path lands on Z:. Wildcards stay, because a search needs
// the full form of its pattern.
INSTANTIATE_TEST_SUITE_P(
    Paths, FullForm,
    ::testing::Values(FullFormCase{u"C:\\a\\b", u"C:\\a\\b"},
                      FullFormCase{u"c:/a//b/", u"C:\\a\\b\\"},
                      FullFormCase{u"C:\\a\\.\\b\\..\\c", u"C:\\a\\c"},
                      FullFormCase{u"C:\\..\\..\\x", u"C:\\x"}, FullFormCase{u"C:\\", u"C:\\"},
                      FullFormCase{u"C:\\a\\..", u"C:\\"},
                      FullFormCase{u"C:\\name. . ", u"C:\\name"},
                      FullFormCase{u"/usr/bin/../lib", u"Z:\\usr\\lib"},
                      FullFormCase{u"Z:\\tmp\\x", u"Z:\\tmp\\x"},
                      FullFormCase{u"\\\\server\\share\\a\\..\\..\\..\\b", u"\\\\server\\share\\b"},
                      FullFormCase{u"\\\\server/share", u"\\\\server\\share"},
                      FullFormCase{u"C:\\a\\*.tmp", u"C:\\a\\*.tmp"},
                      FullFormCase{u"C:\\a?\\..\\b\\x?y", u"C:\\b\\x?y"}));

// A pattern has a full form, but nothing can be opened by it.
TEST_F(PathTest, RefusesWildcardsOnTheWayToLinux) {
    // The wildcard is refused in a folder name as well as in the last component, and in a
    // Linux-style path too.
    for (const char16_t* name : {u"C:\\*.tmp", u"C:\\a?\\b", u"/tmp/*"}) {
        win::DWORD error = 0;
        EXPECT_TRUE(WindowsPath::toLinux(name, error).empty());
        EXPECT_EQ(error, win::ERROR_INVALID_NAME) << std::filesystem::path(std::u16string(name));
    }
}

TEST(FullForm, RefusesWhatWindowsRefuses) {
    struct Case {
        const char16_t* name;
        // A colon is accepted after the drive letter but not inside a name, and \\server alone has
        // no share to serve as a root.
        win::DWORD error;
    } cases[] = {{u"C:\\a<b", win::ERROR_INVALID_NAME},   {u"C:\\a\\b:c", win::ERROR_INVALID_NAME},
                 {u"C:\\a|b", win::ERROR_INVALID_NAME},   {u"C:\\a\x01", win::ERROR_INVALID_NAME},
                 {u"\\\\server", win::ERROR_BAD_NETPATH}, {u"", win::ERROR_PATH_NOT_FOUND}};
    for (const Case& c : cases) {
        win::DWORD error = 0;
        EXPECT_TRUE(WindowsPath::fullForm(c.name, error).empty());
        EXPECT_EQ(error, c.error) << std::filesystem::path(std::u16string(c.name));
    }
}

TEST(FullForm, TakesRelativeNamesAgainstTheCurrentDirectory) {
    // The current directory is shared by the whole process, so it is saved here and put back at
    // the end.
    const std::u16string saved = WindowsPath::currentDirectory();
    WindowsPath::setCurrentDirectory(u"C:\\work\\here");
    win::DWORD error = 0;
    EXPECT_EQ(WindowsPath::fullForm(u"x\\y", error), u"C:\\work\\here\\x\\y");
    EXPECT_EQ(WindowsPath::fullForm(u"..\\y", error), u"C:\\work\\y");
    // A single leading backslash keeps the drive and drops the folders.
    EXPECT_EQ(WindowsPath::fullForm(u"\\top", error), u"C:\\top");
    // C: is the current drive, so a name after it continues from the current directory. Z: is not,
    // so its names start at that drive's root.
    EXPECT_EQ(WindowsPath::fullForm(u"c:rel", error), u"C:\\work\\here\\rel");
    EXPECT_EQ(WindowsPath::fullForm(u"Z:rel", error), u"Z:\\rel");
    EXPECT_EQ(WindowsPath::fullForm(u"C:", error), u"C:\\work\\here");
    EXPECT_EQ(WindowsPath::fullForm(u".", error), u"C:\\work\\here");
    WindowsPath::setCurrentDirectory(saved);
}

TEST_F(PathTest, MapsDrivesAndSharesIntoTheMachineAndTheLinuxTree) {
    // C: and shares lie inside the machine's folder, with shares under unc by server and share
    // name, while Z: is the Linux root itself. D: is mapped to nothing and gives an empty path
    // with an error.
    EXPECT_EQ(WindowsPath::toLinux(u"C:\\ProgramData\\x"), driveC() / "ProgramData" / "x");
    EXPECT_EQ(WindowsPath::toLinux(u"Z:\\etc\\hostname"), "/etc/hostname");
    EXPECT_EQ(WindowsPath::toLinux(u"/etc/hostname"), "/etc/hostname");
    EXPECT_EQ(WindowsPath::toLinux(u"\\\\srv\\queue\\f"),
              machineFolder() / "unc" / "srv" / "queue" / "f");
    win::DWORD error = 0;
    EXPECT_TRUE(WindowsPath::toLinux(u"D:\\x", error).empty());
    EXPECT_EQ(error, win::ERROR_PATH_NOT_FOUND);
}

TEST_F(PathTest, FindsComponentsWhoseCaseDiffers) {
    corvane::testing::writeLinuxFile(driveC() / "Program Files" / "Kelvo" / "Data.BIN", "x");
    // Each component is matched against the disk without regard to case, and the result has the
    // stored spelling, which Linux needs.
    EXPECT_EQ(WindowsPath::toLinux(u"c:\\PROGRAM FILES\\kelvo\\data.bin"),
              driveC() / "Program Files" / "Kelvo" / "Data.BIN");
    // A missing component keeps its case, and so do the ones after it.
    EXPECT_EQ(WindowsPath::toLinux(u"C:\\program files\\New\\Sub"),
              driveC() / "Program Files" / "New" / "Sub");
    // Case is ignored beyond ASCII too: the accented letters in the name asked for have the
    // opposite case to those on disk.
    corvane::testing::writeLinuxFile(driveC() / "\xC3\x89t\xC3\xA9" / "f", "x"); // "Été"
    EXPECT_EQ(WindowsPath::toLinux(u"C:\\\u00E9T\u00C9\\F"), driveC() / "\xC3\x89t\xC3\xA9" / "f");
}

TEST_F(PathTest, GivesLinuxPathsTheirWindowsForm) {
    EXPECT_EQ(WindowsPath::fromLinux("/usr/bin/app"), u"Z:\\usr\\bin\\app");
    EXPECT_EQ(WindowsPath::fromLinux("/"), u"Z:\\");
    // Paths inside the machine's folder get their drive or share name back; only other paths fall
    // to Z:.
    EXPECT_EQ(WindowsPath::fromLinux(driveC() / "a" / "b"), u"C:\\a\\b");
    EXPECT_EQ(WindowsPath::fromLinux(driveC()), u"C:\\");
    EXPECT_EQ(WindowsPath::fromLinux(machineFolder() / "unc" / "srv" / "share" / "f"),
              u"\\\\srv\\share\\f");
    // The byte FF cannot occur in UTF-8, so it becomes the replacement character U+FFFD and the
    // conversion goes on.
    EXPECT_EQ(WindowsPath::fromLinux("/tmp/\xFF"), u"Z:\\tmp\\\uFFFD");
}

} // namespace
