/*
 * Checks how the driver's temp folder under ProgramData is named, found, created and cleaned, and
 * how temp files are made in it. The tests call the static functions with Windows paths and then
 * look at the same files through their Linux paths below driveC(). Looking up the folder leaves
 * the disk alone, while the get-or-create call and the request for a temp file name also collect
 * old files. Whether a collection is due depends on the LastGc.tag marker, so tests that need one
 * set the file times by hand.
 */
#include "system/files/CorvaneTempFolders.h"
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/WindowsPath.h"
#include "platform/machine/FaultInjection.h"
#include "platform/machine/SystemClock.h"
#include "support/FileTestSupport.h"
#include "system/files/FolderTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using corvane::testing::kTicksPerDay;
using corvane::testing::readLinuxFile;
using corvane::testing::realNowTicks;
using corvane::testing::setLastWriteTicks;
using corvane::testing::writeLinuxFile;

constexpr const char* kTempFolder = "C:\\ProgramData\\Kelvo\\PrinterDriver\\V6.0\\Temp";

// Passes the length explicitly, so the conversion does not depend on finding a terminator.
std::string utf8(const CXString& text) {
    return win::WindowsPath::toUtf8(
        std::u16string_view(static_cast<const win::WCHAR*>(text), text.GetLength()));
}

// Reaches the protected name as a class of the family does.
class NameReader : public CorvaneTempFolders {
public:
    static CXString name() { return GetCorvaneDriverTempFolderName(); }
};

class CorvaneTempFoldersTest : public corvane::testing::FileTest {
protected:
    fs::path versionFolder() const {
        return driveC() / "ProgramData" / "Kelvo" / "PrinterDriver" / "V6.0";
    }
    fs::path tempFolder() const { return versionFolder() / "Temp"; }
};

TEST_F(CorvaneTempFoldersTest, TheNameLiesUnderProgramData) {
    EXPECT_EQ(utf8(NameReader::name()), kTempFolder);
    EXPECT_FALSE(fs::exists(tempFolder())) << "the name is not made";
}

TEST_F(CorvaneTempFoldersTest, WithoutProgramDataThereIsNoName) {
    // Every path here starts from this known folder, so while the lookup fails each function must
    // report failure by an empty name or false, not build a path without a root.
    const win::machine::ScopedFailure failure("SHGetKnownFolderPath", win::ERROR_ACCESS_DENIED, 5);
    EXPECT_TRUE(NameReader::name().IsEmpty());
    EXPECT_TRUE(CorvaneTempFolders::GetCorvaneDriverTempFolder().IsEmpty());
    EXPECT_TRUE(CorvaneTempFolders::GetOrCreateAndGcCorvaneDriverTempFolder().IsEmpty());
    EXPECT_FALSE(CorvaneTempFolders::SetDriverTempFolderPermissions());
}

TEST_F(CorvaneTempFoldersTest, GettingAMissingFolderMakesNothing) {
    EXPECT_TRUE(CorvaneTempFolders::GetCorvaneDriverTempFolder().IsEmpty());
    // Checks the level above the version folder, so that a partly created path would be noticed
    // too.
    EXPECT_FALSE(fs::exists(driveC() / "ProgramData" / "Kelvo"));
}

TEST_F(CorvaneTempFoldersTest, GetOrCreateMakesEveryLevelAndAnswersThePath) {
    EXPECT_EQ(utf8(CorvaneTempFolders::GetOrCreateAndGcCorvaneDriverTempFolder()), kTempFolder);
    EXPECT_TRUE(fs::is_directory(tempFolder()));
    // The call that creates the folder skips collection, since nothing in it can be old. The next
    // get-or-create call finds the folder there, collects and leaves the marker, a file of one
    // zero byte.
    EXPECT_FALSE(fs::exists(tempFolder() / "LastGc.tag")) << "a new folder is not collected";
    EXPECT_EQ(utf8(CorvaneTempFolders::GetCorvaneDriverTempFolder()), kTempFolder);
    EXPECT_EQ(utf8(CorvaneTempFolders::GetOrCreateAndGcCorvaneDriverTempFolder()), kTempFolder);
    EXPECT_EQ(readLinuxFile(tempFolder() / "LastGc.tag"), std::string(1, '\0'));
}

TEST_F(CorvaneTempFoldersTest, AFileNamedTempLeavesNoFolder) {
    // A plain file takes the folder's name. The functions must report that there is no folder and
    // must leave the file's contents untouched.
    writeLinuxFile(tempFolder(), "not a folder");
    EXPECT_TRUE(CorvaneTempFolders::GetCorvaneDriverTempFolder().IsEmpty());
    EXPECT_TRUE(CorvaneTempFolders::GetOrCreateAndGcCorvaneDriverTempFolder().IsEmpty());
    EXPECT_TRUE(CorvaneTempFolders::GetTempFileNameW("x").IsEmpty());
    EXPECT_EQ(readLinuxFile(tempFolder()), "not a folder");
}

TEST_F(CorvaneTempFoldersTest, AnUnreadableFolderMayStillBeThere) {
    // Access denied does not prove that the folder is absent, so the path is still returned. The
    // folder was never created in this test, which shows that the answer rests on the error code
    // alone.
    const win::machine::ScopedFailure failure("GetFileAttributesW", win::ERROR_ACCESS_DENIED);
    EXPECT_EQ(utf8(CorvaneTempFolders::GetCorvaneDriverTempFolder()), kTempFolder);
}

// The argument affects neither the prefix nor the extension, and null is accepted. Each name comes
// with an empty file already on disk, which keeps the next call from handing out the same name.
TEST_F(CorvaneTempFoldersTest, TempFileNamesAreNewEmptyAndDistinct) {
    const CXString first = CorvaneTempFolders::GetTempFileNameW("ignored");
    const CXString second = CorvaneTempFolders::GetTempFileNameW(nullptr);
    ASSERT_FALSE(first.IsEmpty());
    ASSERT_FALSE(second.IsEmpty());
    EXPECT_NE(utf8(first), utf8(second));
    for (const CXString& name : {first, second}) {
        const std::string text = utf8(name);
        const std::string prefix = std::string(kTempFolder) + "\\KLT";
        EXPECT_EQ(text.substr(0, prefix.size()), prefix) << text;
        EXPECT_TRUE(text.ends_with(".tmp") || text.ends_with(".TMP")) << text;
        const fs::path linux = win::WindowsPath::toLinux(std::u16string(name));
        EXPECT_TRUE(fs::is_regular_file(linux)) << text;
        EXPECT_EQ(fs::file_size(linux), 0u) << text;
    }
}

TEST_F(CorvaneTempFoldersTest, ATempFileNameFirstCollectsADueFolder) {
    fs::create_directories(tempFolder());
    const std::int64_t now = realNowTicks();
    writeLinuxFile(tempFolder() / "KLT0001.tmp", "old");
    writeLinuxFile(tempFolder() / "KLT0002.tmp", "recent");
    // 15 days is one day past two weeks and 13 days is one day short, so the two files lie on
    // either side of the age limit. The times are set after writing, because a write would renew
    // them.
    setLastWriteTicks(std::u16string(u"C:\\ProgramData\\Kelvo\\PrinterDriver\\V6.0\\Temp\\") +
                          u"KLT0001.tmp",
                      now - 15 * kTicksPerDay);
    setLastWriteTicks(std::u16string(u"C:\\ProgramData\\Kelvo\\PrinterDriver\\V6.0\\Temp\\") +
                          u"KLT0002.tmp",
                      now - 13 * kTicksPerDay);
    // A marker two days old makes the collection due. A fresh one would hold it back, and
    // KLT0001.tmp would survive.
    writeLinuxFile(tempFolder() / "LastGc.tag", std::string(1, '\0'));
    setLastWriteTicks(u"C:\\ProgramData\\Kelvo\\PrinterDriver\\V6.0\\Temp\\LastGc.tag",
                      now - 2 * kTicksPerDay);
    EXPECT_FALSE(CorvaneTempFolders::GetTempFileNameW("x").IsEmpty());
    EXPECT_FALSE(fs::exists(tempFolder() / "KLT0001.tmp"));
    EXPECT_EQ(readLinuxFile(tempFolder() / "KLT0002.tmp"), "recent");
}

// Setting permissions must not create the folder as a side effect.
TEST_F(CorvaneTempFoldersTest, PermissionsOfAMissingFolderFailAndMakeNothing) {
    EXPECT_FALSE(CorvaneTempFolders::SetDriverTempFolderPermissions());
    EXPECT_FALSE(fs::exists(driveC() / "ProgramData" / "Kelvo"));
}

} // namespace
