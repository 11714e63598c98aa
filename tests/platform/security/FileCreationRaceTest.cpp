// Creating a protected file or folder while a standard user races for the
// same name: the user never gets into what SYSTEM made, neither by opening
// the name the moment it appears nor by an OPEN_ALWAYS that meets the
// creation, and a creator killed on the way leaves no half-made entry.
#include "platform/WinError.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "platform/kernel/Heap.h"
#include "platform/machine/ThreadIdentityControl.h"
#include "platform/security/DescriptorFunctions.h"
#include "platform/security/SddlDecoder.h"
#include "support/BoundedChild.h"
#include "support/FileTestSupport.h"

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace win;

constexpr std::uint32_t kStandardUserUid = 4242;

// A descriptor only SYSTEM may use, for the SECURITY_ATTRIBUTES of a creation.
class SystemOnly {
public:
    // The attributes point at the descriptor held by the same object, so the object has to outlive
    // each creation that uses it. The "P" keeps entries of the parent folder out, which leaves one
    // full-access entry for SYSTEM.
    SystemOnly() {
        ConvertStringSecurityDescriptorToSecurityDescriptorW(u"D:P(A;;FA;;;SY)", SDDL_REVISION_1,
                                                             &descriptor_, nullptr);
        attributes_ = {sizeof attributes_, descriptor_, FALSE};
    }
    ~SystemOnly() { LocalFree(static_cast<HLOCAL>(descriptor_)); }
    // A copy would share the descriptor pointer, and both destructors would free it.
    SystemOnly(const SystemOnly&) = delete;
    SystemOnly& operator=(const SystemOnly&) = delete;
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// CREATE_NEW fails when the name exists, so a valid handle proves that this caller made the file.
// Sharing both reading and writing keeps this handle's share mode from being what stops a
// competing open.
HANDLE createAsSystem(const std::u16string& name, SystemOnly& security) {
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       security.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// With a null buffer and size 0, lgetxattr returns the length of the attribute, or -1 when it is
// missing. This shows that a descriptor is stored, not what it says. The "l" form looks at the
// entry itself and does not follow a link.
bool hasOwnDescriptor(const fs::path& path) {
    return ::lgetxattr(path.c_str(), "user.corvane.sd", nullptr, 0) > 0;
}

class FileCreationRace : public corvane::testing::FileTest {
protected:
    void SetUp() override {
        FileTest::SetUp();
        fs::create_directories(driveC() / "Shared");
    }
};

// In each round one CREATE_NEW by SYSTEM meets one OPEN_ALWAYS by the user on the same name. If
// the user made the file, SYSTEM's call fails; if SYSTEM made it, the user must get no handle.
// Only both succeeding in one round counts as a takeover.
TEST_F(FileCreationRace, OpenAlwaysThatMeetsACreationTakesNothingOver) {
    constexpr int kRounds = 600;
    const std::u16string name = u"C:\\Shared\\contested.txt";
    std::barrier start(2);
    // Passed twice per round: first when both sides have made their attempt, then when the file
    // has been removed. Without the second wait, the next CREATE_NEW could meet the file of the
    // round before.
    std::barrier done(2);
    // Stored before the first wait on the barrier and read after it, so the value belongs to the
    // round being judged.
    std::atomic<int> systemCreated{0};
    int takenOver = 0;
    std::thread system([&] {
        // The identity belongs to a thread, so each side sets its own inside the code it runs.
        const auto identity = machine::ScopedThreadIdentity::asSystem();
        SystemOnly security;
        for (int round = 0; round < kRounds; ++round) {
            start.arrive_and_wait();
            const HANDLE file = createAsSystem(name, security);
            systemCreated.store(file != INVALID_HANDLE_VALUE ? 1 : 0);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
            }
            done.arrive_and_wait();
            done.arrive_and_wait(); // the file is gone again
        }
    });
    {
        const auto identity = machine::ScopedThreadIdentity::asLinuxUser(kStandardUserUid);
        for (int round = 0; round < kRounds; ++round) {
            start.arrive_and_wait();
            const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            done.arrive_and_wait();
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
                // The user may have made the file itself, but not opened SYSTEM's.
                takenOver += systemCreated.load();
            }
            // Removes the Linux file directly, so the descriptor on it plays no part. When there
            // is no file, this does nothing.
            fs::remove(driveC() / "Shared" / "contested.txt");
            done.arrive_and_wait();
        }
    }
    system.join();
    EXPECT_EQ(takenOver, 0) << "of " << kRounds << " rounds";
}

// The creator announces an index and then makes a file and a folder for it, while the user keeps
// trying to open both names. Before the creation the open finds nothing, and afterwards the
// descriptor refuses it. A success would mean the name was visible without its protection.
TEST_F(FileCreationRace, ANameIsNeverOpenBeforeItsDescriptorIsThere) {
    constexpr int kRounds = 150;
    // -1 stands for no index announced yet; the user's loop spins until the first one arrives.
    std::atomic<int> round{-1};
    std::atomic<bool> finished{false};
    int openedEarly = 0;
    std::thread system([&] {
        const auto identity = machine::ScopedThreadIdentity::asSystem();
        SystemOnly security;
        for (int at = 0; at < kRounds; ++at) {
            round.store(at);
            // Turns the index into two letters: 27 gives 'b' for 27 % 26 and 'b' for 27 / 26,
            // hence "fbb". The 150 rounds stay below 676, so no name comes twice. The opening side
            // must build its names by the same formula.
            const std::u16string file = u"C:\\Shared\\f" + std::u16string(1, u'a' + at % 26) +
                                        std::u16string(1, u'a' + at / 26 % 26);
            const HANDLE created = createAsSystem(file, security);
            if (created != INVALID_HANDLE_VALUE) {
                CloseHandle(created);
            }
            const std::u16string folder = file + u".d";
            CreateDirectoryW(folder.c_str(), security.attributes());
        }
        finished.store(true);
    });
    {
        const auto identity = machine::ScopedThreadIdentity::asLinuxUser(kStandardUserUid);
        while (!finished.load()) {
            // The index may be out of date by the time the names are tried. That does no harm,
            // since older entries stay in place and must be refused as well.
            const int at = round.load();
            if (at < 0) {
                continue;
            }
            const std::u16string file = u"C:\\Shared\\f" + std::u16string(1, u'a' + at % 26) +
                                        std::u16string(1, u'a' + at / 26 % 26);
            for (const std::u16string& name : {file, file + u".d"}) {
                // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder with CreateFileW. Sharing
                // writes matters too, or the creator's own write handle could cause the refusal
                // and hide an early opening.
                const HANDLE opened =
                    CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
                if (opened != INVALID_HANDLE_VALUE) {
                    ++openedEarly;
                    CloseHandle(opened);
                }
            }
        }
    }
    system.join();
    EXPECT_EQ(openedEarly, 0) << "of " << kRounds << " rounds";
}

TEST_F(FileCreationRace, ACreatorKilledOnTheWayLeavesNothingUnprotected) {
    constexpr int kCreators = 24;
    // The pause before the kill grows from 500 microseconds for creator 0 to 500 + 700 * 23 =
    // 16,600 for the last.
    for (int creator = 0; creator < kCreators; ++creator) {
        int started[2];
        ASSERT_EQ(::pipe(started), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const auto identity = machine::ScopedThreadIdentity::asSystem();
            SystemOnly security;
            // The child never leaves this loop, so it cannot run on into the parent's part of the
            // test. Only the signal ends it, without destructors or other clean-up.
            for (int at = 0;; ++at) {
                // The creator's letter keeps the children's names apart: creator 2 at step 27
                // makes "kc-bb". From step 676 on the names repeat, and the creations then just
                // fail.
                const std::u16string name = u"C:\\Shared\\k" + std::u16string(1, u'a' + creator) +
                                            u"-" + std::u16string(1, u'a' + at % 26) +
                                            std::u16string(1, u'a' + at / 26 % 26);
                const HANDLE created = createAsSystem(name, security);
                if (created != INVALID_HANDLE_VALUE) {
                    CloseHandle(created);
                }
                CreateDirectoryW((name + u".d").c_str(), security.attributes());
                // One byte after the first file and folder tells the parent that the child is at
                // work, so the pause is not spent on its start-up.
                if (at == 0) {
                    [[maybe_unused]] const ssize_t written = ::write(started[1], "s", 1);
                }
            }
        }
        ::close(started[1]);
        char signal = 0;
        // The parent has closed its own write end by now. If the child died early, the read would
        // return 0 and fail the check instead of waiting forever.
        EXPECT_EQ(::read(started[0], &signal, 1), 1);
        ::close(started[0]);
        // Killed at a different point of its work each time.
        std::this_thread::sleep_for(std::chrono::microseconds(500 + 700 * creator));
        ::kill(child, SIGKILL);
        EXPECT_EQ(corvane::testing::waitBounded(child, std::chrono::seconds(10)), -1);
    }
    int unprotected = 0;
    int entries = 0;
    // Lists the Linux folder itself, so entries that the emulated listing would not show are seen
    // too. The prefix limits the count to the names the children asked for.
    for (const fs::directory_entry& entry : fs::directory_iterator(driveC() / "Shared")) {
        if (entry.path().filename().string().starts_with("k")) {
            ++entries;
            unprotected += hasOwnDescriptor(entry.path()) ? 0 : 1;
        }
    }
    // Without at least one entry, the check for unprotected ones would pass with nothing tested.
    EXPECT_GT(entries, 0);
    EXPECT_EQ(unprotected, 0) << "of " << entries << " entries";
    // Nothing a killed creation left behind shows in a listing.
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(u"C:\\Shared\\.corvane*", &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
    }
}

} // namespace
