/*
 * Runs XFolder::GarbageCollectFolder on a folder whose files and LastGc.tag marker are given
 * chosen ages. The marker decides first: if it is missing the call writes one and stops, and if it
 * is a day old or less the call leaves everything alone. An older marker makes the folder due:
 * files past the age limit are deleted, the marker is written anew and the answer is true. The
 * fixture's collect holds the system clock still so that ages are exact, while the last test lets
 * two child processes race on the real clock.
 */
#include "errors/ExceptionClasses.h"
#include "platform/kernel/Files.h"
#include "platform/machine/SystemClock.h"
#include "support/BoundedChild.h"
#include "support/CaptureException.h"
#include "support/FileTestSupport.h"
#include "system/files/FolderTestSupport.h"
#include "system/files/XFolder.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using corvane::testing::captureException;
using corvane::testing::kTicksPerDay;
using corvane::testing::kTicksPerHour;
using corvane::testing::lastWriteTicks;
using corvane::testing::readLinuxFile;
using corvane::testing::realNowTicks;
using corvane::testing::setLastWriteTicks;
using corvane::testing::waitBounded;
using corvane::testing::writeLinuxFile;

constexpr std::int64_t kDay = kTicksPerDay;
const std::u16string kFolder = u"C:\\gc";
const std::u16string kMarker = u"C:\\gc\\LastGc.tag";

// Ages count back from now_, which SetUp fixes for the test, and collect holds the clock at that
// same instant. Time that passes while files are being prepared therefore can't move a file or
// marker across a limit.
class GarbageCollection : public corvane::testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        fs::create_directories(folder());
        // The collection reads the clock to the millisecond (GetSystemTime).
        now_ = realNowTicks() / 10'000 * 10'000;
    }
    fs::path folder() const { return driveC() / "gc"; }
    // A file of the collected folder last written age ticks before now.
    void oldFile(const std::string& name, std::int64_t age) {
        writeLinuxFile(folder() / name, name);
        // The name is widened char by char, which is right for ASCII names only.
        setLastWriteTicks(u"C:\\gc\\" + std::u16string(name.begin(), name.end()), now_ - age);
    }
    bool collect(const std::u16string& path = kFolder) {
        const win::machine::ScopedSystemClock held(now_);
        // Two weeks are 14 days, so a file 15 days old goes and one 13 days old stays.
        return XFolder::GarbageCollectFolder(CXString(path.c_str()), 2,
                                             SimpleFile::FILE_TIME_WEEKS);
    }
    std::int64_t now_ = 0;
};

TEST_F(GarbageCollection, AFolderWithoutMarkerOnlyGetsOne) {
    oldFile("old1.tmp", 30 * kDay);
    oldFile("old2.tmp", 30 * kDay);
    EXPECT_FALSE(collect());
    EXPECT_TRUE(fs::exists(folder() / "old1.tmp"));
    EXPECT_TRUE(fs::exists(folder() / "old2.tmp"));
    EXPECT_EQ(readLinuxFile(folder() / "LastGc.tag"), std::string(1, '\0'));
    const std::int64_t written = lastWriteTicks(kMarker);
    EXPECT_FALSE(collect()) << "a marker just written is recent";
    // A call that finds a recent marker must not renew it; otherwise calls made more than once a
    // day would put the collection off for ever.
    EXPECT_EQ(lastWriteTicks(kMarker), written);
    EXPECT_TRUE(fs::exists(folder() / "old1.tmp"));
}

TEST_F(GarbageCollection, ADueFolderLosesItsOldFilesOnly) {
    oldFile("fifteen.tmp", 15 * kDay);
    oldFile("thirteen.tmp", 13 * kDay);
    oldFile("hidden.tmp", 15 * kDay);
    ASSERT_TRUE(win::SetFileAttributesW(u"C:\\gc\\hidden.tmp", win::FILE_ATTRIBUTE_HIDDEN));
    writeLinuxFile(folder() / "sub" / "inner.tmp", "inner");
    setLastWriteTicks(u"C:\\gc\\sub\\inner.tmp", now_ - 30 * kDay);
    // The folder's time is set after inner.tmp has been written, because creating a file in a
    // folder renews the folder's own write time.
    setLastWriteTicks(u"C:\\gc\\sub", now_ - 30 * kDay);
    writeLinuxFile(folder() / "LastGc.tag", std::string(1, '\0'));
    // 25 hours is just past the one-day limit, so the folder is due.
    setLastWriteTicks(kMarker, now_ - 25 * kTicksPerHour);
    EXPECT_TRUE(collect());
    EXPECT_FALSE(fs::exists(folder() / "fifteen.tmp"));
    EXPECT_FALSE(fs::exists(folder() / "hidden.tmp"));
    EXPECT_TRUE(fs::exists(folder() / "thirteen.tmp"));
    EXPECT_EQ(readLinuxFile(folder() / "sub" / "inner.tmp"), "inner");
    EXPECT_GT(lastWriteTicks(kMarker), now_ - kTicksPerHour) << "the marker is rewritten";
}

TEST_F(GarbageCollection, AMarkerExactlyADayOldIsStillRecent) {
    oldFile("old.tmp", 30 * kDay);
    writeLinuxFile(folder() / "LastGc.tag", std::string(1, '\0'));
    // One day in ticks of 100 ns: 86,400 seconds times 10,000,000. The age has to be greater than
    // this, so the exact value is still recent.
    const std::int64_t markerTime = now_ - 864'000'000'000;
    setLastWriteTicks(kMarker, markerTime);
    EXPECT_FALSE(collect());
    EXPECT_EQ(lastWriteTicks(kMarker), markerTime);
    EXPECT_TRUE(fs::exists(folder() / "old.tmp"));
    setLastWriteTicks(kMarker, markerTime - 1);
    EXPECT_TRUE(collect()) << "one tick more makes it due";
    EXPECT_FALSE(fs::exists(folder() / "old.tmp"));
}

TEST_F(GarbageCollection, AMarkerInTheFutureCountsAsRecent) {
    oldFile("old.tmp", 30 * kDay);
    writeLinuxFile(folder() / "LastGc.tag", std::string(1, '\0'));
    // The age comes out as minus 100 days, which is not more than one day.
    setLastWriteTicks(kMarker, now_ + 100 * kDay);
    EXPECT_FALSE(collect());
    EXPECT_TRUE(fs::exists(folder() / "old.tmp"));
}

TEST_F(GarbageCollection, ATrailingBackslashCollectsTheSameFolder) {
    oldFile("old.tmp", 30 * kDay);
    writeLinuxFile(folder() / "LastGc.tag", std::string(1, '\0'));
    setLastWriteTicks(kMarker, now_ - 2 * kDay);
    EXPECT_TRUE(collect(u"C:\\gc\\"));
    EXPECT_FALSE(fs::exists(folder() / "old.tmp"));
    EXPECT_EQ(readLinuxFile(folder() / "LastGc.tag"), std::string(1, '\0'));
}

TEST_F(GarbageCollection, AnOldMarkerIsDeletedAndWrittenAgain) {
    writeLinuxFile(folder() / "LastGc.tag", std::string(1, '\0'));
    // At 20 days the marker is itself past the 14-day limit for files, yet a marker has to be
    // there after the collection.
    setLastWriteTicks(kMarker, now_ - 20 * kDay);
    EXPECT_TRUE(collect());
    EXPECT_EQ(readLinuxFile(folder() / "LastGc.tag"), std::string(1, '\0'));
}

TEST_F(GarbageCollection, AHugeAgeDeletesNothing) {
    oldFile("old.tmp", 3000 * kDay);
    writeLinuxFile(folder() / "LastGc.tag", std::string(1, '\0'));
    setLastWriteTicks(kMarker, now_ - 2 * kDay);
    const win::machine::ScopedSystemClock held(now_);
    // One week is 6,048,000,000,000 ticks, so this many weeks overflow 64 bits. The marker is due,
    // but a limit that can't be computed must not lead to a delete.
    EXPECT_FALSE(XFolder::GarbageCollectFolder(CXString(kFolder.c_str()), INT64_MAX / 2,
                                               SimpleFile::FILE_TIME_WEEKS));
    EXPECT_TRUE(fs::exists(folder() / "old.tmp"));
}

TEST_F(GarbageCollection, AMissingFolderThrowsFromTheMarkerWrite) {
    // A missing folder has no marker, so the call tries to write the first one, and it is this
    // write that throws.
    const auto thrown = captureException<CPExceptionCreateFileForWriting>([&] {
        XFolder::GarbageCollectFolder(CXString(u"C:\\missing\\"), 2, SimpleFile::FILE_TIME_WEEKS);
    });
    ASSERT_TRUE(thrown);
    const std::string message = thrown->getExceptionMessage();
    EXPECT_NE(message.find("C:\\missing\\LastGc.tag"), std::string::npos) << message;
    // The given path already ends in a backslash, and the marker's name must not get a second one
    // in front of it.
    EXPECT_EQ(message.find("\\\\"), std::string::npos) << message;
}

TEST_F(GarbageCollection, PlantedLinksGoAsLinksAndTheirTargetsStay) {
    writeLinuxFile(driveC() / "outside" / "keep.txt", "keep");
    writeLinuxFile(driveC() / "outside" / "inner" / "deep.txt", "deep");
    // Both targets are older than two weeks, so an age read through a link would count as old.
    setLastWriteTicks(u"C:\\outside\\keep.txt", now_ - 30 * kDay);
    setLastWriteTicks(u"C:\\outside\\inner\\deep.txt", now_ - 30 * kDay);
    fs::create_symlink(driveC() / "outside" / "keep.txt", folder() / "toFile");
    fs::create_directory_symlink(driveC() / "outside" / "inner", folder() / "toFolder");
    writeLinuxFile(folder() / "LastGc.tag", std::string(1, '\0'));
    setLastWriteTicks(kMarker, now_ - 2 * kDay);
    EXPECT_TRUE(collect());
    // symlink_status asks about the link itself instead of following it to its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "toFile")));
    EXPECT_EQ(readLinuxFile(driveC() / "outside" / "keep.txt"), "keep");
    EXPECT_EQ(readLinuxFile(driveC() / "outside" / "inner" / "deep.txt"), "deep");
}

// Runs collect in a child process; the child's exit code tells what happened.
pid_t collectInChild(int files) {
    const pid_t child = ::fork();
    // The parent leaves here with the child's id, or with -1 if fork failed.
    if (child != 0) {
        return child;
    }
    // This part runs in the child, which has to end in _exit: by returning it would go through the
    // remaining tests a second time.
    int code = 0;
    try {
        // The clock isn't held here. Files of 20 days and a marker of 2 days are far enough from
        // the limits of 14 days and 1 day that a few seconds don't matter. Once a marker has been
        // rewritten, later rounds find it recent.
        for (int round = 0; round < 20; ++round) {
            XFolder::GarbageCollectFolder(CXString(kFolder.c_str()), 2,
                                          SimpleFile::FILE_TIME_WEEKS);
        }
    } catch (...) {
        // A file that the other process deleted first must not surface as an exception; if one
        // does, the parent learns of it through the exit code.
        code = 1;
    }
    (void)files;
    ::_exit(code);
}

TEST_F(GarbageCollection, TwoProcessesCollectingAtOnceBothEndWell) {
    constexpr int kFiles = 150;
    for (int i = 0; i < kFiles; ++i) {
        oldFile("old" + std::to_string(i) + ".tmp", 20 * kDay);
    }
    writeLinuxFile(folder() / "LastGc.tag", std::string(1, '\0'));
    setLastWriteTicks(kMarker, now_ - 2 * kDay);
    const pid_t first = collectInChild(kFiles);
    const pid_t second = collectInChild(kFiles);
    EXPECT_EQ(waitBounded(first, std::chrono::seconds(60)), 0);
    EXPECT_EQ(waitBounded(second, std::chrono::seconds(60)), 0);
    EXPECT_EQ(readLinuxFile(folder() / "LastGc.tag"), std::string(1, '\0'));
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(folder())) {
        // With both children done, the 150 old files are gone and the marker is the one entry
        // left.
        EXPECT_EQ(entry.path().filename(), "LastGc.tag");
        ++left;
    }
    EXPECT_EQ(left, 1u);
}

} // namespace
