// The driver temp folder as several accounts share it once its access list is
// in force: each user's files stay that user's, every user can replace the
// collection marker, and a collection deletes only what its account may
// delete, so a service account's collection clears them all.
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "support/FileTestSupport.h"
#include "system/files/CorvaneTempFolders.h"
#include "system/files/FolderTestSupport.h"
#include "system/files/XFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace win;
using corvane::testing::kTicksPerDay;
using corvane::testing::kTicksPerHour;
using corvane::testing::realNowTicks;
using corvane::testing::setLastWriteTicks;

// Two Linux accounts besides the test's own.
constexpr std::uint32_t kGamesUid = 5;
constexpr std::uint32_t kManUid = 6;
const std::u16string kMarker = u"C:\\ProgramData\\Kelvo\\PrinterDriver\\V6.0\\Temp\\LastGc.tag";

std::u16string text(const CXString& value) {
    return std::u16string(static_cast<const WCHAR*>(value),
                          static_cast<std::size_t>(value.GetLength()));
}

// The outcome of an open, as the error it failed with (0: it opened).
DWORD openError(const std::u16string& path, DWORD access) {
    const HANDLE file = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError();
    }
    CloseHandle(file);
    return 0;
}

DWORD deleteError(const std::u16string& path) {
    return DeleteFileW(path.c_str()) ? 0 : GetLastError();
}

bool exists(const std::u16string& path) {
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

class SharedTempFolderUsers : public corvane::testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        // Made by a service, as the driver's own processes make it.
        const auto service = machine::ScopedThreadIdentity::asSystem();
        folder_ = text(CorvaneTempFolders::GetOrCreateAndGcCorvaneDriverTempFolder());
        ASSERT_FALSE(folder_.empty());
    }
    // A new temp file of the user's, last written age ticks ago.
    static std::u16string fileOf(std::uint32_t uid, std::int64_t age = 0) {
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(uid);
        const std::u16string name = text(CorvaneTempFolders::GetTempFileNameW(nullptr));
        EXPECT_FALSE(name.empty()) << GetLastError();
        if (age != 0) {
            setLastWriteTicks(name, realNowTicks() - age);
        }
        return name;
    }
    bool collectAs(machine::ScopedThreadIdentity identity) const {
        const machine::ScopedThreadIdentity held = std::move(identity);
        return XFolder::GarbageCollectFolder(CXString(folder_.c_str()), 2,
                                             SimpleFile::FILE_TIME_WEEKS);
    }
    static void makeMarkerDue(std::uint32_t uid) {
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(uid);
        setLastWriteTicks(kMarker, realNowTicks() - 25 * kTicksPerHour);
    }
    std::u16string folder_;
};

TEST_F(SharedTempFolderUsers, TheListCanBeAppliedAgainToTheExistingFolder) {
    const auto service = machine::ScopedThreadIdentity::asSystem();
    EXPECT_TRUE(CorvaneTempFolders::SetDriverTempFolderPermissions()) << GetLastError();
}

TEST_F(SharedTempFolderUsers, AUsersFilesCannotBeReadChangedOrDeletedByAnother) {
    const std::u16string games = fileOf(kGamesUid);
    const std::u16string man = fileOf(kManUid);
    {
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(kManUid);
        EXPECT_EQ(openError(games, GENERIC_READ), ERROR_ACCESS_DENIED);
        EXPECT_EQ(openError(games, GENERIC_WRITE), ERROR_ACCESS_DENIED);
        EXPECT_EQ(deleteError(games), ERROR_ACCESS_DENIED);
        EXPECT_EQ(openError(man, GENERIC_READ | GENERIC_WRITE), 0u);
    }
    {
        const auto user = machine::ScopedThreadIdentity::asLinuxUser(kGamesUid);
        EXPECT_EQ(openError(games, GENERIC_READ | GENERIC_WRITE), 0u);
    }
    {
        const auto service = machine::ScopedThreadIdentity::asLocalService();
        EXPECT_EQ(openError(games, GENERIC_READ), 0u);
        EXPECT_EQ(deleteError(games), 0u);
    }
    EXPECT_FALSE(exists(games));
    EXPECT_TRUE(exists(man));
}

TEST_F(SharedTempFolderUsers, EveryUserReplacesTheMarkerAndCollectsOnlyWhatItMayDelete) {
    const std::u16string games = fileOf(kGamesUid, 15 * kTicksPerDay);
    const std::u16string man = fileOf(kManUid, 15 * kTicksPerDay);
    // The temp file names collected once already: the marker is there, made
    // by the last of them.
    ASSERT_TRUE(exists(kMarker));

    makeMarkerDue(kGamesUid);
    EXPECT_TRUE(collectAs(machine::ScopedThreadIdentity::asLinuxUser(kManUid)));
    EXPECT_TRUE(exists(games)) << "another user's file stays";
    EXPECT_FALSE(exists(man));

    makeMarkerDue(kManUid);
    EXPECT_TRUE(collectAs(machine::ScopedThreadIdentity::asLinuxUser(kGamesUid)))
        << "the marker man wrote is replaced by games";
    EXPECT_FALSE(exists(games));

    const std::u16string again = fileOf(kGamesUid, 15 * kTicksPerDay);
    makeMarkerDue(kGamesUid);
    EXPECT_TRUE(collectAs(machine::ScopedThreadIdentity::asNetworkService()));
    EXPECT_FALSE(exists(again)) << "a service account's collection deletes every old file";
}

} // namespace
