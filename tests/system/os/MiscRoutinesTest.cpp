/*
 * Checks MiscRoutines on a fresh simulated machine for each test that needs one: version texts,
 * deleting folders, copying files and folders, launching programs, privileges, an installer flag
 * in the registry and closing a process's windows. The file tests share a fixture that works below
 * one folder, writes and reads it with Linux calls, and hands MiscRoutines the same places as
 * Windows paths. Many answers are plain booleans that don't tell the whole outcome, so the tests
 * look at the disk as well. Injected failures and open handles show what is left after a step goes
 * wrong.
 */
#include "system/os/MiscRoutines.h"

#include "platform/WinError.h"
#include "platform/desktop/Messages.h"
#include "platform/desktop/Windows.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/PendingFileRenames.h"
#include "platform/kernel/ProcessQueries.h"
#include "platform/kernel/ProcessThreads.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"
#include "platform/registry/Registry.h"
#include "platform/security/SecurityTypes.h"
#include "platform/security/TokenData.h"
#include "platform/security/TokenFunctions.h"
#include "platform/shell/KnownFolders.h"
#include "platform/shell/ShellTypes.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The length is taken from the string object, so a zero inside the text wouldn't cut it short.
std::u16string textOf(const CXString& text) {
    return std::u16string(static_cast<const win::WCHAR*>(text),
                          static_cast<std::size_t>(text.GetLength()));
}

// version is the number expected even when valid is false: a refused text gives 0.
struct VersionTextCase {
    const char16_t* text;
    bool valid;
    std::uint64_t version;
};

class VersionTextTest : public ::testing::TestWithParam<VersionTextCase> {};

TEST_P(VersionTextTest, ReadsFourSixteenBitFieldsWithCarries) {
    MiscRoutines routines;
    // The start value 99 shows that a refused text still sets the result, to 0.
    std::uint64_t version = 99;
    EXPECT_EQ(routines.GetULLVersionFromStringVersion(GetParam().text, version), GetParam().valid);
    EXPECT_EQ(version, GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, VersionTextTest,
    ::testing::Values(VersionTextCase{u"6.1.7601.0", true, 0x000600011DB10000ull},
                      VersionTextCase{u"7", true, 0x0007000000000000ull},
                      VersionTextCase{u"1.65536", true, 0x0002000000000000ull},
                      VersionTextCase{u"2", true, 0x0002000000000000ull},
                      VersionTextCase{u"6..1", true, 0x0006000000010000ull},
                      VersionTextCase{u" 1.x.3", true, 0x0001000000030000ull},
                      VersionTextCase{u"1.-1", true, 0x0000FFFF00000000ull},
                      VersionTextCase{u"1.2.3.4.5", false, 0}, VersionTextCase{u"", false, 0},
                      VersionTextCase{u"   ", false, 0}));

TEST(CompareFileVersionStringsTest, ComparesTheNumbers) {
    MiscRoutines routines;
    // Missing parts are zeros, so these two are the same version.
    EXPECT_EQ(routines.CompareFileVersionStrings(u"1.2", u"1.2.0.0"),
              MiscRoutines::VersionsAreSame);
    EXPECT_EQ(routines.CompareFileVersionStrings(u"", u"1"), MiscRoutines::VersionNotComparable);
    // Compared as texts, 9.9 would come after 10.0; as numbers it is the older one, whichever side
    // it stands on.
    EXPECT_EQ(routines.CompareFileVersionStrings(u"10.0", u"9.9"), MiscRoutines::FirstIsNewer);
    EXPECT_EQ(routines.CompareFileVersionStrings(u"9.9", u"10.0"), MiscRoutines::FirstIsOlder);
    EXPECT_EQ(routines.CompareFileVersionStrings(u"1.2.3.4.5", u"1"),
              MiscRoutines::VersionNotComparable);
}

// Paths given to the helpers are relative to root, with forward slashes. at and path turn them
// into Windows form for the code under test, while write, read and there go to the disk directly
// and so don't depend on the code being tested.
class MiscRoutinesFilesTest : public corvane::testing::FreshMachineTest {
protected:
    MiscRoutinesFilesTest() : root(machineFolder() / "work") { fs::create_directories(root); }

    // The Windows form of a path below the work folder.
    std::u16string at(const fs::path& relative) const {
        return win::WindowsPath::fromLinux(root / relative);
    }
    CXString path(const fs::path& relative) const { return CXString(at(relative).c_str()); }
    void write(const fs::path& relative, const std::string& text) const {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative, std::ios::binary) << text;
    }
    // A file that is missing or can't be opened reads as an empty text, so absence has to be
    // checked with there.
    std::string read(const fs::path& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool there(const fs::path& relative) const {
        // Doesn't follow links: a link counts as there even if its target is gone.
        return fs::exists(fs::symlink_status(root / relative));
    }
    // Copies one of the prepared DLLs with version data into the work folder, replacing a file
    // that is already there.
    void versioned(const char* fixture, const fs::path& relative) const {
        fs::create_directories((root / relative).parent_path());
        fs::copy_file(fs::path(CORVANE_VERSION_FIXTURES) / (std::string(fixture) + ".dll"),
                      root / relative, fs::copy_options::overwrite_existing);
    }
    void setWriteTime(const fs::path& relative, std::int64_t ticks) const {
        const win::HANDLE file =
            win::CreateFileW(at(relative).c_str(), win::FILE_WRITE_ATTRIBUTES, 0, nullptr,
                             win::OPEN_EXISTING, win::FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        ASSERT_NE(file, win::INVALID_HANDLE_VALUE);
        // A FILETIME keeps the 64-bit tick count in two halves, low 32 bits first.
        const win::FILETIME time{static_cast<win::DWORD>(ticks),
                                 static_cast<win::DWORD>(ticks >> 32)};
        ASSERT_TRUE(win::SetFileTime(file, nullptr, nullptr, &time));
        win::CloseHandle(file);
    }
    void makeReadOnly(const fs::path& relative) const {
        ASSERT_TRUE(win::SetFileAttributesW(at(relative).c_str(), win::FILE_ATTRIBUTE_READONLY));
    }

    fs::path root;
    MiscRoutines routines;
};

// --- DeleteDir -------------------------------------------------------------------

TEST_F(MiscRoutinesFilesTest, DeleteDirRemovesReadOnlyFilesAndTheFolder) {
    write("tree/a.txt", "a");
    write("tree/b.txt", "b");
    makeReadOnly("tree/a.txt");
    // The two extra backslashes at the end must not matter. The flags after the path mean: go into
    // sub folders, schedule for the restart what can't be deleted, and empty the folder but keep
    // it.
    EXPECT_TRUE(routines.DeleteDir(path("tree") + u"\\\\", false, false, false));
    EXPECT_FALSE(there("tree"));
}

TEST_F(MiscRoutinesFilesTest, DeleteDirRecursiveRemovesTheWholeTree) {
    write("tree/a.txt", "a");
    write("tree/sub/deeper/c.txt", "c");
    // The read-only attribute has to be cleared at depth too, not just in the top folder.
    makeReadOnly("tree/sub/deeper/c.txt");
    EXPECT_TRUE(routines.DeleteDir(path("tree"), true, false, false));
    EXPECT_FALSE(there("tree"));
}

TEST_F(MiscRoutinesFilesTest, DeleteDirNotRecursiveLeavesSubFoldersAndAnswersFalse) {
    write("tree/a.txt", "a");
    write("tree/sub/c.txt", "c");
    // The file is deleted, but sub stays and keeps tree from being removed. The answer is false
    // although part of the work was done.
    EXPECT_FALSE(routines.DeleteDir(path("tree"), false, false, false));
    EXPECT_FALSE(there("tree/a.txt"));
    EXPECT_TRUE(there("tree/sub/c.txt"));
}

TEST_F(MiscRoutinesFilesTest, DeleteDirContentsOnlyKeepsTheFolder) {
    write("tree/a.txt", "a");
    write("tree/sub/c.txt", "c");
    // When the folder itself is to stay, a sub folder left behind is no failure. The second call
    // goes into sub folders and removes sub, but still not tree.
    EXPECT_TRUE(routines.DeleteDir(path("tree"), false, false, true));
    EXPECT_TRUE(there("tree/sub/c.txt"));
    EXPECT_FALSE(there("tree/a.txt"));
    EXPECT_TRUE(routines.DeleteDir(path("tree"), true, false, true));
    EXPECT_TRUE(there("tree"));
    EXPECT_FALSE(there("tree/sub"));
}

TEST_F(MiscRoutinesFilesTest, DeleteDirOfAMissingFolderAnswersFalse) {
    // Unlike XFolder::DeleteFolderAndItsContents, which answers 1 for a missing folder, DeleteDir
    // doesn't count one as deleted.
    EXPECT_FALSE(routines.DeleteDir(path("missing"), true, false, false));
    EXPECT_FALSE(there("missing"));
}

TEST_F(MiscRoutinesFilesTest, DeleteDirNeverDescendsThroughALinkToAFolder) {
    write("outside/keep.txt", "keep");
    write("tree/a.txt", "a");
    fs::create_directory_symlink(root / "outside", root / "tree" / "link");
    fs::create_symlink(root / "outside" / "keep.txt", root / "tree" / "filelink");
    // Read-only on the target shows whether attributes are cleared through filelink instead of
    // leaving the target alone.
    makeReadOnly("outside/keep.txt");
    EXPECT_TRUE(routines.DeleteDir(path("tree"), true, false, false));
    EXPECT_FALSE(there("tree"));
    EXPECT_EQ(read("outside/keep.txt"), "keep");
    EXPECT_EQ(win::GetFileAttributesW(at("outside/keep.txt").c_str()) &
                  win::FILE_ATTRIBUTE_READONLY,
              win::FILE_ATTRIBUTE_READONLY); // the link's target is not touched

    fs::create_directory_symlink(root / "outside", root / "toplink");
    // Emptying a link to a folder would mean emptying its target, so this is refused. Deleting the
    // path as a whole is allowed, since that takes just the link away.
    EXPECT_FALSE(routines.DeleteDir(path("toplink"), true, false, true));
    EXPECT_TRUE(routines.DeleteDir(path("toplink"), true, false, false));
    EXPECT_FALSE(there("toplink"));
    EXPECT_EQ(read("outside/keep.txt"), "keep");
}

TEST_F(MiscRoutinesFilesTest, DeleteDirSchedulesWhatItCannotDeleteForTheRestart) {
    write("tree/held.txt", "held");
    // The handle shares reading but not deleting, so the file can't be deleted while it is open.
    const win::HANDLE held =
        win::CreateFileW(at("tree/held.txt").c_str(), win::GENERIC_READ, win::FILE_SHARE_READ,
                         nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, win::INVALID_HANDLE_VALUE);
    // Scheduling is not deleting, so the answer is false and held.txt is still on disk.
    EXPECT_FALSE(routines.DeleteDir(path("tree"), true, true, false));
    win::CloseHandle(held);
    EXPECT_TRUE(there("tree/held.txt"));
    const std::vector<win::PendingFileRenames::Entry> pending = win::PendingFileRenames::list();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_TRUE(win::WindowsPath::equalIgnoringCase(pending[0].source, at("tree/held.txt")));
    // An entry without a target stands for a delete at the restart; with a target it would be a
    // rename. The folder itself isn't scheduled, as there is one entry only.
    EXPECT_TRUE(pending[0].target.empty());
}

// --- XCopyFile -----------------------------------------------------------------

struct PolicyCase {
    // Names of prepared DLLs; the number in the name gives their order by version.
    const char* source;
    const char* destination;
    MiscRoutines::OverwriteFilesEnum policy;
    // Both the expected answer and whether the destination gets the source's contents.
    bool copies;
};

class XCopyFilePolicyTest : public MiscRoutinesFilesTest,
                            public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(XCopyFilePolicyTest, ReplacesAsThePolicyAndTheVersionsSay) {
    const PolicyCase& c = GetParam();
    versioned(c.source, "from/module.dll");
    versioned(c.destination, "to/module.dll");
    // Has to be read before the copy, as it is what the destination must still hold when the
    // policy refuses.
    const std::string before = read("to/module.dll");
    EXPECT_EQ(
        routines.XCopyFile(path("from/module.dll"), path("to/module.dll"), c.policy, false, false),
        c.copies);
    EXPECT_EQ(read("to/module.dll"), c.copies ? read("from/module.dll") : before);
    EXPECT_TRUE(fs::is_empty(root / "to") == false);
    // One entry in the folder means that no temporary file was left beside the destination,
    // whether the copy was made or refused.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "to"), fs::directory_iterator()), 1);
}

// Equal versions separate the two newer policies: OverwriteIfNewer leaves the file and
// OverwriteIfNewerOrSame copies it. AlwaysOverwrite puts even an older source in place, and
// NeverOverwrite keeps the destination although the source is newer. The value 7 is none of the
// named policies and copies nothing.
INSTANTIATE_TEST_SUITE_P(
    Versions, XCopyFilePolicyTest,
    ::testing::Values(PolicyCase{"v1234", "v1235", MiscRoutines::OverwriteIfNewer, false},
                      PolicyCase{"v1234", "v1233", MiscRoutines::OverwriteIfNewer, true},
                      PolicyCase{"v2000", "v1000", MiscRoutines::OverwriteIfNewer, true},
                      PolicyCase{"v1234", "v1234", MiscRoutines::OverwriteIfNewer, false},
                      PolicyCase{"v1234", "v1234", MiscRoutines::OverwriteIfNewerOrSame, true},
                      PolicyCase{"v1233", "v1234", MiscRoutines::OverwriteIfNewerOrSame, false},
                      PolicyCase{"v1233", "v1234", MiscRoutines::AlwaysOverwrite, true},
                      PolicyCase{"v1234", "v1233", MiscRoutines::NeverOverwrite, false},
                      PolicyCase{"v1234", "v1233", static_cast<MiscRoutines::OverwriteFilesEnum>(7),
                                 false}));

TEST_F(MiscRoutinesFilesTest, NeverOverwriteCopiesOnlyOntoNothing) {
    write("a.txt", "new");
    write("b.txt", "old");
    EXPECT_FALSE(routines.XCopyFile(path("a.txt"), path("b.txt"), MiscRoutines::NeverOverwrite,
                                    false, false));
    EXPECT_EQ(read("b.txt"), "old");
    // With no destination there is nothing to overwrite, so the same policy copies.
    EXPECT_TRUE(routines.XCopyFile(path("a.txt"), path("c.txt"), MiscRoutines::NeverOverwrite,
                                   false, false));
    EXPECT_EQ(read("c.txt"), "new");
}

TEST_F(MiscRoutinesFilesTest, AlwaysOverwriteReplacesAReadOnlyDestination) {
    write("a.txt", "new");
    write("b.txt", "old");
    // Windows won't replace a read-only file as it stands, so the copy has to deal with the
    // attribute.
    makeReadOnly("b.txt");
    EXPECT_TRUE(routines.XCopyFile(path("a.txt"), path("b.txt"), MiscRoutines::AlwaysOverwrite,
                                   false, false));
    EXPECT_EQ(read("b.txt"), "new");
}

TEST_F(MiscRoutinesFilesTest, BlankOrMissingSourcesCopyNothing) {
    write("a.txt", "a");
    // Blank paths are turned down on either side, and so is a source that doesn't exist; b.txt
    // must not appear as an empty file.
    EXPECT_FALSE(
        routines.XCopyFile(u"  ", path("b.txt"), MiscRoutines::AlwaysOverwrite, false, false));
    EXPECT_FALSE(
        routines.XCopyFile(path("a.txt"), u"", MiscRoutines::AlwaysOverwrite, false, false));
    EXPECT_FALSE(routines.XCopyFile(path("none.txt"), path("b.txt"), MiscRoutines::AlwaysOverwrite,
                                    false, false));
    EXPECT_FALSE(there("b.txt"));
}

TEST_F(MiscRoutinesFilesTest, FilesWithoutVersionsCompareByTheirWriteTimes) {
    write("new.txt", "new");
    write("old.txt", "old");
    // The two times are 10^15 ticks of 100 ns apart, about three years, so rounding in the file
    // system can't change their order.
    setWriteTime("new.txt", 133'000'000'000'000'000);
    setWriteTime("old.txt", 132'000'000'000'000'000);
    EXPECT_FALSE(routines.XCopyFile(path("old.txt"), path("new.txt"),
                                    MiscRoutines::OverwriteIfNewer, false, false));
    EXPECT_EQ(read("new.txt"), "new");
    EXPECT_TRUE(routines.XCopyFile(path("new.txt"), path("old.txt"), MiscRoutines::OverwriteIfNewer,
                                   false, false));
    EXPECT_EQ(read("old.txt"), "new");
}

TEST_F(MiscRoutinesFilesTest, ASourceWithoutVersionIsOlderThanAVersionedDestination) {
    write("plain.dll", "plain");
    versioned("v1000", "module.dll");
    setWriteTime("plain.dll", 134'000'000'000'000'000);
    // Where just the destination has a version, the source counts as older, and even the policy
    // that accepts equal versions doesn't copy.
    EXPECT_FALSE(routines.XCopyFile(path("plain.dll"), path("module.dll"),
                                    MiscRoutines::OverwriteIfNewerOrSame, false, false));
    EXPECT_NE(read("module.dll"), "plain");
}

TEST_F(MiscRoutinesFilesTest, AFailedReplacementLeavesTheOldDestination) {
    write("a.txt", "new contents");
    write("b.txt", "old contents");
    {
        // Another handle writes the source and shares nothing.
        const win::HANDLE locked =
            win::CreateFileW(at("a.txt").c_str(), win::GENERIC_WRITE, 0, nullptr,
                             win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(locked, win::INVALID_HANDLE_VALUE);
        // The source exists but can't be opened for reading, so the failure comes after the
        // decision to overwrite. The destination must not have been deleted by then.
        EXPECT_FALSE(routines.XCopyFile(path("a.txt"), path("b.txt"), MiscRoutines::AlwaysOverwrite,
                                        false, false));
        win::CloseHandle(locked);
    }
    EXPECT_EQ(read("b.txt"), "old contents");
    {
        // This time the copy itself fails, as on a full disk. The old contents have to survive
        // that as well.
        win::machine::ScopedFailure full("CopyFileW", win::ERROR_DISK_FULL);
        EXPECT_FALSE(routines.XCopyFile(path("a.txt"), path("b.txt"), MiscRoutines::AlwaysOverwrite,
                                        false, false));
    }
    EXPECT_EQ(read("b.txt"), "old contents");
    // Just a.txt and b.txt are left, so a failed attempt cleans up after itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

TEST_F(MiscRoutinesFilesTest, AFolderCopyAlwaysAnswersFalse) {
    write("src/a.txt", "a");
    write("src/sub/b.txt", "b");
    write("dst/stale.txt", "stale");
    // The last argument allows folders. The answer is false even though the copy is made, so a
    // caller can't use it to tell whether a folder was copied.
    EXPECT_FALSE(
        routines.XCopyFile(path("src"), path("dst"), MiscRoutines::AlwaysOverwrite, false, true));
    EXPECT_EQ(read("dst/a.txt"), "a");
    EXPECT_EQ(read("dst/sub/b.txt"), "b");
    EXPECT_FALSE(there("dst/stale.txt")); // replaced whole
    // Only src and dst remain: whatever held the old or new folder during the exchange is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);

    // For a folder, NeverOverwrite copies nothing even if the destination is missing, whereas a
    // single file is copied in that case.
    EXPECT_FALSE(
        routines.XCopyFile(path("src"), path("dst2"), MiscRoutines::NeverOverwrite, false, true));
    EXPECT_FALSE(there("dst2"));
}

TEST_F(MiscRoutinesFilesTest, AnEmptySourceFolderReplacesTheDestinationWithAnEmptyOne) {
    fs::create_directories(root / "src");
    write("dst/old.txt", "old");
    // An empty source has no files to copy, but the destination's old contents have to go all the
    // same.
    EXPECT_FALSE(
        routines.XCopyFile(path("src"), path("dst"), MiscRoutines::AlwaysOverwrite, false, true));
    EXPECT_TRUE(fs::is_directory(root / "dst"));
    EXPECT_TRUE(fs::is_empty(root / "dst"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

TEST_F(MiscRoutinesFilesTest, AFolderIsNotDeletedBeforeItsReplacementExists) {
    write("src/a.txt", "new");
    write("dst/old.txt", "old");
    {
        // The shell operation that copies the folder fails. dst must still be whole, so the old
        // folder may not be removed until the new one is complete.
        win::machine::ScopedFailure failure("SHFileOperationW", win::ERROR_DISK_FULL);
        EXPECT_FALSE(routines.XCopyFile(path("src"), path("dst"), MiscRoutines::AlwaysOverwrite,
                                        false, true));
    }
    EXPECT_EQ(read("dst/old.txt"), "old");
    EXPECT_FALSE(there("dst/a.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);
}

TEST_F(MiscRoutinesFilesTest, AnOlderFolderIsMergedIntoTheDestination) {
    write("src/a.txt", "from source");
    write("dst/only.txt", "kept");
    write("dst/a.txt", "old");
    // Set after the files are written, since creating them renews the times of their folders. The
    // source is now the older of the two.
    setWriteTime("src", 132'000'000'000'000'000);
    setWriteTime("dst", 133'000'000'000'000'000);
    // An older source folder isn't skipped under OverwriteIfNewer: its files go into the
    // destination, even over a.txt, and files found only there are kept. AlwaysOverwrite would
    // have replaced the folder whole.
    EXPECT_FALSE(
        routines.XCopyFile(path("src"), path("dst"), MiscRoutines::OverwriteIfNewer, false, true));
    EXPECT_EQ(read("dst/a.txt"), "from source");
    EXPECT_EQ(read("dst/only.txt"), "kept");
}

// --- XCopyFileDir --------------------------------------------------------------

std::u16string currentDirectory() {
    // Filled with zeros, so the text is terminated even if the call writes nothing.
    win::WCHAR buffer[300] = {};
    win::GetCurrentDirectoryW(300, buffer);
    return buffer;
}

TEST_F(MiscRoutinesFilesTest, XCopyFileDirCopiesWhatThePatternMatches) {
    write("src/a.dll", "a");
    write("src/b.txt", "b");
    // A folder whose name fits the pattern, to show that folders are matched like files and copied
    // with their contents.
    write("src/pack.dll/inner.txt", "inner");
    const std::u16string before = currentDirectory();
    // The two flags after the pattern mean: create a missing destination, here with its parent,
    // and delete the destination's files first.
    EXPECT_TRUE(routines.XCopyFileDir(path("src") + u"\\", path("dst/deep"), u"*.dll", true, false,
                                      MiscRoutines::AlwaysOverwrite, false));
    // The current directory belongs to the whole process. The call must leave it as it was, or
    // relative paths elsewhere would lead to another folder.
    EXPECT_EQ(currentDirectory(), before);
    EXPECT_EQ(read("dst/deep/a.dll"), "a");
    EXPECT_EQ(read("dst/deep/pack.dll/inner.txt"), "inner");
    EXPECT_FALSE(there("dst/deep/b.txt"));
}

TEST_F(MiscRoutinesFilesTest, XCopyFileDirCanClearTheDestinationsFilesFirst) {
    write("src/a.txt", "a");
    write("dst/old.txt", "old");
    write("dst/keep/k.txt", "k");
    // Clearing takes the destination's own files but not its folders, so keep and its file
    // survive.
    EXPECT_TRUE(routines.XCopyFileDir(path("src"), path("dst"), u"*.*", false, true,
                                      MiscRoutines::AlwaysOverwrite, false));
    EXPECT_FALSE(there("dst/old.txt"));
    EXPECT_EQ(read("dst/keep/k.txt"), "k");
    EXPECT_EQ(read("dst/a.txt"), "a");
}

TEST_F(MiscRoutinesFilesTest, XCopyFileDirRefusesDotsAndMissingDestinations) {
    const std::u16string before = currentDirectory();
    EXPECT_FALSE(routines.XCopyFileDir(u".", path("dst"), u"*.*", true, false,
                                       MiscRoutines::AlwaysOverwrite, false));
    EXPECT_FALSE(routines.XCopyFileDir(u"..", path("dst"), u"*.*", true, false,
                                       MiscRoutines::AlwaysOverwrite, false));
    EXPECT_EQ(currentDirectory(), before);
    write("src/a.txt", "a");
    // Without the flag to create it, a missing destination is an error.
    EXPECT_FALSE(routines.XCopyFileDir(path("src"), path("missing"), u"*.*", false, false,
                                       MiscRoutines::AlwaysOverwrite, false));
    EXPECT_EQ(currentDirectory(), before);
    EXPECT_FALSE(routines.XCopyFileDir(path("nosource"), path("src"), u"*.*", false, false,
                                       MiscRoutines::AlwaysOverwrite, false));
    // The current directory has to be unchanged on the failing ways out too.
    EXPECT_EQ(currentDirectory(), before);
}

// --- File tests, folders, launching and privileges ----------------------------

TEST_F(MiscRoutinesFilesTest, FileTests) {
    write("a.txt", "a");
    EXPECT_TRUE(routines.DoesThisFileExist(path("a.txt")));
    // An empty relative path gives the work folder itself. It isn't a file, but the file-or-folder
    // test below accepts it.
    EXPECT_FALSE(routines.DoesThisFileExist(path("")));
    EXPECT_FALSE(routines.DoesThisFileExist(path("none.txt")));
    EXPECT_TRUE(routines.DoesThisFileOrFolderExist(path("")));
    EXPECT_FALSE(routines.DoesThisFileOrFolderExist(path("none.txt")));
    const win::HANDLE writer = win::CreateFileW(
        at("a.txt").c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ | win::FILE_SHARE_WRITE,
        nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    // The writer shares reading and writing, and still the answer is false. A false here doesn't
    // prove that the file is missing.
    EXPECT_FALSE(routines.DoesThisFileExist(path("a.txt")));
    win::CloseHandle(writer);
    // 300 characters are more than the 260 of a classic Windows path; the answer is a plain false.
    EXPECT_FALSE(routines.DoesThisFileExist(CXString(u'a', 300)));

    EXPECT_FALSE(routines.IsFileValidExe(path("a.txt")));
    // A program is recognised by its contents, not its name: this one is the Linux shell, which
    // has no exe ending.
    EXPECT_TRUE(routines.IsFileValidExe(win::WindowsPath::fromLinux("/bin/sh").c_str()));
}

TEST_F(MiscRoutinesFilesTest, ShellFolderPathsByCsidl) {
    win::WCHAR expected[260] = {};
    // The expected path comes straight from the shell function, so the test doesn't fix where the
    // folder lies.
    ASSERT_EQ(win::SHGetFolderPathW(nullptr, win::CSIDL_COMMON_APPDATA, nullptr,
                                    win::SHGFP_TYPE_CURRENT, expected),
              win::S_OK);
    CXString folder;
    EXPECT_TRUE(routines.GetCSIDLPath(folder, win::CSIDL_COMMON_APPDATA));
    EXPECT_EQ(textOf(folder), std::u16string(expected));
    CXString unchanged(u"kept");
    EXPECT_FALSE(routines.GetCSIDLPath(unchanged, 0x7FF));
    // If there is no such folder, the caller's string keeps its old value.
    EXPECT_EQ(textOf(unchanged), u"kept");
}

TEST_F(MiscRoutinesFilesTest, LaunchBinaryStartsWaitsAndHandsOverTheProcess) {
    // A value that is neither null nor a real handle, so the checks show that LaunchBinary sets
    // it.
    void* process = reinterpret_cast<void*>(1);
    // The program is the first word of the command line when the first argument is empty. Because
    // the call waits for the end, the exit code read below is final; without the wait it could
    // still say that the process is running.
    ASSERT_TRUE(routines.LaunchBinary(u"", u"/bin/sh -c \"exit 3\"",
                                      MiscRoutines::WaitUntilPrimaryThreadEnds, &process, nullptr));
    ASSERT_NE(process, nullptr);
    win::DWORD code = 0;
    ASSERT_TRUE(win::GetExitCodeProcess(static_cast<win::HANDLE>(process), &code));
    EXPECT_EQ(code, 3u);
    // The handle passes to the caller, who has to close it.
    win::CloseHandle(static_cast<win::HANDLE>(process));

    EXPECT_TRUE(routines.LaunchBinary(u"/bin/true", u"", MiscRoutines::WaitUntilInputIdle, nullptr,
                                      nullptr));
    process = reinterpret_cast<void*>(1);
    // On failure the handle is set to null, so a caller can't go on to close or wait for an old
    // value.
    EXPECT_FALSE(routines.LaunchBinary(u"C:\\none\\missing.exe", u"", MiscRoutines::NoWait,
                                       &process, nullptr));
    EXPECT_EQ(process, nullptr);
    EXPECT_FALSE(
        routines.LaunchBinary(u"", CXString(u'x', 261), MiscRoutines::NoWait, nullptr, nullptr));
}

// Tells whether this process's token has the privilege enabled. The answer is false both for a
// privilege that is held but disabled and for one that isn't held.
bool privilegeEnabled(win::DWORD luid) {
    win::HANDLE token = nullptr;
    EXPECT_TRUE(win::OpenProcessToken(win::GetCurrentProcess(), win::TOKEN_QUERY, &token));
    std::vector<unsigned char> buffer(4096);
    win::DWORD length = 0;
    EXPECT_TRUE(win::GetTokenInformation(token, win::TokenPrivileges, buffer.data(),
                                         static_cast<win::DWORD>(buffer.size()), &length));
    win::CloseHandle(token);
    // The structure is a count followed by that many entries, which is why the buffer is larger
    // than the type and the count bounds the loop.
    const auto* privileges = reinterpret_cast<const win::TOKEN_PRIVILEGES*>(buffer.data());
    for (win::DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
        if (privileges->Privileges[i].Luid.LowPart == luid) {
            // Holding a privilege isn't enough; the attribute bit says whether it is switched on.
            return (privileges->Privileges[i].Attributes & win::SE_PRIVILEGE_ENABLED) != 0;
        }
    }
    return false;
}

TEST_F(MiscRoutinesFilesTest, SetTokenPrivsEnablesAHeldPrivilege) {
    // The check afterwards would prove nothing if the privilege were enabled from the start.
    ASSERT_FALSE(privilegeEnabled(win::kSeBackupPrivilege));
    routines.SetTokenPrivs(u"SeBackupPrivilege");
    EXPECT_TRUE(privilegeEnabled(win::kSeBackupPrivilege));
    routines.SetTokenPrivs(u"SeNoSuchPrivilege"); // quietly nothing
}

// --- Installer flag ------------------------------------------------------------

class InstallerFlagTest : public corvane::testing::FreshMachineTest {
protected:
    // Writes the bytes as they are given with the type as given, so a test can also store a value
    // whose type or length isn't what the reader expects.
    static void setValue(win::DWORD type, std::vector<unsigned char> bytes) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_LOCAL_MACHINE,
                                       u"SOFTWARE\\Kelvo\\PrinterDriver\\V6.0\\Options", 0, nullptr,
                                       0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        ASSERT_EQ(win::RegSetValueExW(key, u"InstallAndRunService", 0, type, bytes.data(),
                                      static_cast<win::DWORD>(bytes.size())),
                  0);
        win::RegCloseKey(key);
    }
};

TEST_F(InstallerFlagTest, OneUnlessTheValueSaysOtherwise) {
    // Without the key and value the flag is 1.
    EXPECT_EQ(MiscRoutines::ReadRegistryInstallAndRunServiceFlagForMsiInstaller(), 1u);
    setValue(win::REG_DWORD, {0, 0, 0, 0});
    EXPECT_EQ(MiscRoutines::ReadRegistryInstallAndRunServiceFlagForMsiInstaller(), 0u);
    // The bytes are in little-endian order and make 5. The flag is handed on as the number stored,
    // not reduced to 0 or 1.
    setValue(win::REG_DWORD, {5, 0, 0, 0});
    EXPECT_EQ(MiscRoutines::ReadRegistryInstallAndRunServiceFlagForMsiInstaller(), 5u);
    // A value of another type and with two bytes instead of four is ignored, and the flag is 1
    // again although the bytes are zero.
    setValue(win::REG_BINARY, {0, 0});
    EXPECT_EQ(MiscRoutines::ReadRegistryInstallAndRunServiceFlagForMsiInstaller(), 1u);
}

} // namespace

// --- Closing a process's windows ----------------------------------------------

namespace {

// What closeEach needs on each call, passed through the single LPARAM of EnumWindows: the process
// to look for and a count of the windows seen.
struct Visit {
    std::int64_t processId;
    int visited;
};

win::BOOL closeEach(win::HWND window, win::LPARAM data) {
    Visit& visit = *reinterpret_cast<Visit*>(data);
    ++visit.visited;
    // EnumWindows stops at the first FALSE, so TerminateAppEnum's answer decides whether the
    // remaining windows are visited.
    return MiscRoutines::TerminateAppEnum(window, visit.processId) ? win::TRUE : win::FALSE;
}

// A close request that was posted takes effect when it is dispatched. PeekMessageW doesn't wait,
// so the loop ends once the queue is empty.
void pumpMessages() {
    win::MSG message{};
    while (win::PeekMessageW(&message, nullptr, 0, 0, win::PM_REMOVE)) {
        win::DispatchMessageW(&message);
    }
}

class TerminateAppEnumTest : public corvane::testing::FreshMachineTest {
protected:
    static win::HWND window() {
        // Made without a parent, as EnumWindows visits top-level windows only.
        return win::CreateWindowExW(0, u"Static", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                    nullptr);
    }
};

TEST_F(TerminateAppEnumTest, AsksTheWindowsOfTheProcessToCloseAndVisitsThemAll) {
    const win::HWND first = window();
    const win::HWND second = window();
    // One more than this process's id, so the windows belong to some other process as far as this
    // visit is concerned.
    Visit other{static_cast<std::int64_t>(win::GetCurrentProcessId()) + 1, 0};
    EXPECT_TRUE(win::EnumWindows(closeEach, reinterpret_cast<win::LPARAM>(&other)));
    // Windows that don't match are passed over without ending the enumeration: both were seen and,
    // after the pump, both still exist.
    EXPECT_EQ(other.visited, 2);
    pumpMessages();
    EXPECT_TRUE(win::IsWindow(first));
    EXPECT_TRUE(win::IsWindow(second));

    // Only the low 32 bits of the id count.
    Visit own{(std::int64_t{7} << 32) | win::GetCurrentProcessId(), 0};
    EXPECT_TRUE(win::EnumWindows(closeEach, reinterpret_cast<win::LPARAM>(&own)));
    // A match doesn't end the enumeration either, so a process with several windows has them all
    // asked to close.
    EXPECT_EQ(own.visited, 2);
    EXPECT_TRUE(win::IsWindow(first)); // posted, not yet handled
    pumpMessages();
    EXPECT_FALSE(win::IsWindow(first));
    EXPECT_FALSE(win::IsWindow(second));
}

} // namespace
