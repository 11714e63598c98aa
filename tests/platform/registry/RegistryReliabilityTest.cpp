// The registry store under several processes, a killed writer, a full disk and
// a machine folder that cannot be written.
#include "platform/WinError.h"
#include "platform/kernel/Heap.h"
#include "platform/kernel/SecurityAttributes.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"
#include "platform/security/SddlDecoder.h"

#include "support/BoundedChild.h"
#include "support/ForkedAnswer.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace win;
using corvane::testing::answerInChild;
using corvane::testing::waitBounded;

// Widens byte by byte, which is right only for ASCII; the names built in these tests contain
// nothing else.
std::u16string wide(const std::string& text) {
    return {text.begin(), text.end()};
}

// Returns the raw answer instead of checking it, because forked children have to turn failures
// into exit codes.
LONG writeDword(HKEY key, const std::u16string& name, DWORD value) {
    return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          4);
}

// Creates the key or opens the existing one, so processes may call it in any order. The caller
// closes the handle.
HKEY openShared(DWORD access = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, nullptr, 0, access,
                              nullptr, &key, nullptr),
              0);
    return key;
}

DWORD valueCount(HKEY key) {
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                               nullptr, nullptr, nullptr, nullptr),
              0);
    return values;
}

class RegistryReliability : public corvane::testing::FreshMachineTest {};

TEST_F(RegistryReliability, EightProcessesWritingAtOnceLoseNoValue) {
    constexpr int kProcesses = 8;
    constexpr int kValues = 1000;
    // Makes the key before the forks and closes it at once, so that each child opens a handle of
    // its own and inherits none from here.
    RegCloseKey(openShared());
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HKEY key = openShared();
            int failures = 0;
            for (int v = 0; v < kValues; ++v) {
                // Names run from p0v0 to p7v999 without a clash, so 8 × 1000 = 8000 values must be
                // there at the end and a lost write shows as a lower count. Failures are summed
                // into the exit code, since a failed expectation inside a child would not reach
                // the parent's results.
                failures += writeDword(key, wide("p" + std::to_string(p) + "v" + std::to_string(v)),
                                       static_cast<DWORD>(v)) != 0;
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        EXPECT_EQ(waitBounded(child, std::chrono::seconds(120)), 0);
    }
    HKEY key = openShared(KEY_READ);
    EXPECT_EQ(valueCount(key), static_cast<DWORD>(kProcesses * kValues));
    RegCloseKey(key);
}

TEST_F(RegistryReliability, AWriterKilledMidwayLeavesEveryAcknowledgedValue) {
    RegCloseKey(openShared());
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeEnds[0]);
        HKEY key = openShared();
        // Has no end of its own: the child runs until it is killed or a write to the pipe fails.
        for (unsigned v = 0;; ++v) {
            if (writeDword(key, wide("v" + std::to_string(v)), v) == 0) {
                // Acknowledged: the number goes to the parent only now.
                if (::write(pipeEnds[1], &v, sizeof(v)) != sizeof(v)) {
                    ::_exit(2);
                }
            }
        }
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own write end by now. While it stayed open, the reads after the
    // kill would never see the end of the pipe and would block.
    std::set<unsigned> acknowledged;
    unsigned v = 0;
    // Waiting for 300 numbers ensures that the kill strikes a writer in full course.
    while (acknowledged.size() < 300 && ::read(pipeEnds[0], &v, sizeof(v)) == sizeof(v)) {
        acknowledged.insert(v);
    }
    ::kill(child, SIGKILL);
    // Numbers still in the pipe were acknowledged before the child died, so they count as well and
    // must be found in the store.
    while (::read(pipeEnds[0], &v, sizeof(v)) == sizeof(v)) {
        acknowledged.insert(v);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Confirms that the child was ended by a signal and did not leave through its own _exit.
    ASSERT_TRUE(WIFSIGNALED(status));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &key), 0);
    // Only acknowledged names are checked. A value stored just before the kill but not yet
    // reported may also exist, and that is no error.
    for (const unsigned name : acknowledged) {
        DWORD value = 0;
        DWORD size = 4;
        ASSERT_EQ(RegQueryValueExW(key, wide("v" + std::to_string(name)).c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&value), &size),
                  0)
            << "v" << name;
        EXPECT_EQ(value, name);
    }
    RegCloseKey(key);
}

TEST_F(RegistryReliability, AFullDiskRefusesTheWriteAndKeepsTheStore) {
    HKEY key = openShared();
    ASSERT_EQ(writeDword(key, u"Before", 1), 0);
    // The limit is set to the pages in use now, so the store can no longer grow.
    ASSERT_EQ(machine::limitRegistryStorePages(machine::registryStorePages()), 0u);
    const std::vector<BYTE> big(64 * 1024, 0xAB);
    LONG answer = 0;
    // Pages already in the store may still have room, so the first writes can succeed. The loop
    // stops at the first refusal, or after 64 values of 64 KiB, 4 MiB in all.
    for (int i = 0; i < 64 && answer == 0; ++i) {
        answer = RegSetValueExW(key, wide("Big" + std::to_string(i)).c_str(), 0, REG_BINARY,
                                big.data(), static_cast<DWORD>(big.size()));
    }
    EXPECT_EQ(answer, static_cast<LONG>(ERROR_DISK_FULL));
    // Zero lifts the limit again, so that the last write can show the store still accepts data
    // after the refusal.
    ASSERT_EQ(machine::limitRegistryStorePages(0), 0u);
    DWORD value = 0;
    DWORD size = 4;
    EXPECT_EQ(
        RegQueryValueExW(key, u"Before", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        0);
    EXPECT_EQ(writeDword(key, u"After", 2), 0);
    RegCloseKey(key);
}

TEST_F(RegistryReliability, AnOversizedMultipleValueRequestLeavesNoTransactionOpen) {
    HKEY key = openShared();
    ASSERT_EQ(writeDword(key, u"Before", 1), 0);
    char16_t name[] = u"Before";
    value_entW entry{name, 0, 0, 0};
    DWORD total = 0;
    // The count says far more entries than the one there: refused before any
    // entry is read.
    EXPECT_EQ(RegQueryMultipleValuesW(key, &entry, 0xFFFFFFFFu, nullptr, &total),
              static_cast<LONG>(ERROR_INVALID_PARAMETER));
    // Success here is not enough: inside a transaction left open, this write could succeed and yet
    // stay invisible to other processes.
    ASSERT_EQ(writeDword(key, u"After", 2), 0);
    RegCloseKey(key);
    // Acknowledged means committed: another process reads it.
    EXPECT_EQ(
        answerInChild([] {
            // The child opens its own handle. It answers 2 when the key cannot be opened and 1
            // when the value is absent or wrong, so the two failures can be told apart.
            HKEY shared = nullptr;
            if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &shared) != 0) {
                return 2;
            }
            DWORD value = 0;
            DWORD size = 4;
            const LONG answer = RegQueryValueExW(shared, u"After", nullptr, nullptr,
                                                 reinterpret_cast<BYTE*>(&value), &size);
            return answer == 0 && value == 2 ? 0 : 1;
        }),
        0);
}

// A key created with a descriptor that lets everyone only read: no other
// process may ever open it for writing, not while it is being made and not
// after its creator was killed.
class NewKeyDescriptor : public RegistryReliability {
protected:
    static constexpr int kKeys = 200;

    void SetUp() override {
        // A protected access list with a single entry that allows key read to everyone. Being
        // protected, it takes nothing from the parent's list, so a request for KEY_SET_VALUE has
        // no entry to allow it.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
            u"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &descriptor_, nullptr));
        // The parent key has to exist before the forks, so that only the K keys are created under
        // the descriptor.
        RegCloseKey(openShared());
    }
    // The conversion call allocates the descriptor and leaves it to the caller to release with
    // LocalFree.
    void TearDown() override { LocalFree(static_cast<HLOCAL>(descriptor_)); }

    // Creates SOFTWARE\Shared\K<from> .. K<to - 1>; writes each index to
    // the pipe once acknowledged (when there is one).
    void createKeys(int from, int to, int acknowledgements = -1) const {
        // The descriptor goes in with the creation itself. Setting it in a second step would leave
        // a moment in which the key exists without it.
        SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
        // Runs in a forked child, so a failure ends the process: code 3 for a refused creation, 2
        // for a failed write to the pipe. The index is sent only after the key was created and
        // closed.
        for (int i = from; i < to; ++i) {
            const std::u16string path = wide("SOFTWARE\\Shared\\K" + std::to_string(i));
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_READ,
                                &attributes, &key, nullptr) != 0) {
                ::_exit(3);
            }
            RegCloseKey(key);
            if (acknowledgements >= 0 && ::write(acknowledgements, &i, sizeof(i)) != sizeof(i)) {
                ::_exit(2);
            }
        }
    }
    // The answer of opening key K<i> for setting values.
    static LONG openForWriting(int i) {
        const std::u16string path = wide("SOFTWARE\\Shared\\K" + std::to_string(i));
        HKEY key = nullptr;
        // Opens and never creates, so trying an index too early cannot bring the key into being
        // without its descriptor.
        const LONG answer = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key);
        if (answer == 0) {
            RegCloseKey(key);
        }
        return answer;
    }

    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

TEST_F(NewKeyDescriptor, AnotherProcessNeverSeesTheKeyWithoutIt) {
    const pid_t creator = ::fork();
    ASSERT_GE(creator, 0);
    if (creator == 0) {
        createKeys(0, kKeys);
        ::_exit(0);
    }
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        // Each key is tried as soon as it exists; it must refuse the write.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Becomes the exit code, of which only eight bits survive. The cap of 250 below keeps a
        // large count from wrapping round: 256 would read as 0, which means success.
        int granted = 0;
        for (int i = 0; i < kKeys && std::chrono::steady_clock::now() < deadline;) {
            const LONG answer = openForWriting(i);
            granted += answer == 0;
            // Not found means that the creator has not reached this key yet, so the same index is
            // tried again; any other answer moves on. The loop's 60 seconds end before the
            // parent's 90 run out.
            if (answer != static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
                ++i;
            }
        }
        ::_exit(std::min(granted, 250));
    }
    EXPECT_EQ(waitBounded(creator, std::chrono::seconds(90)), 0);
    EXPECT_EQ(waitBounded(watcher, std::chrono::seconds(90)), 0) << "times a key was writable";
}

TEST_F(NewKeyDescriptor, ACreatorKilledMidwayLeavesNoKeyWithoutIt) {
    // Killed at a different moment each round, so some kill lands inside a
    // creation.
    int made = 0;
    // Each round has its own block of 1000 indexes, round 3 for example 3000 to 3999, so keys left
    // by an earlier kill are never opened again as if they were new.
    for (int round = 0; round < 12; ++round) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const pid_t creator = ::fork();
        ASSERT_GE(creator, 0);
        if (creator == 0) {
            ::close(pipeEnds[0]);
            createKeys(made, made + 1000, pipeEnds[1]);
            ::_exit(0);
        }
        ::close(pipeEnds[1]);
        int acknowledged = -1;
        // Round 4 waits for 5 + 4 × 3 = 17 acknowledgements and then sleeps 400 microseconds
        // before the kill.
        for (int seen = 0;
             seen < 5 + round * 3 &&
             ::read(pipeEnds[0], &acknowledged, sizeof(acknowledged)) == sizeof(acknowledged);
             ++seen) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100 * round));
        ::kill(creator, SIGKILL);
        ::close(pipeEnds[0]);
        ::waitpid(creator, nullptr, 0);
        made += 1000;
    }
    int writable = 0;
    for (int i = 0; i < made; ++i) {
        const LONG answer = openForWriting(i);
        if (answer == static_cast<LONG>(ERROR_FILE_NOT_FOUND)) {
            // Jumps to the last index of the block, and the loop's increment then enters the next
            // one: from 2345 to 2999, then 3000.
            i = (i / 1000 + 1) * 1000 - 1; // the rest of that round was never made
            continue;
        }
        writable += answer == 0;
        // Being refused is the expected answer. Being granted is counted above, and any other
        // error would mean that the kill left a key that cannot be opened properly.
        EXPECT_TRUE(answer == 0 || answer == static_cast<LONG>(ERROR_ACCESS_DENIED)) << answer;
    }
    EXPECT_EQ(writable, 0) << "keys left without their descriptor";
}

// In a child of its own mount namespace, the machine folder is bound read-only
// over itself: root's permissions cannot write through that.
TEST_F(RegistryReliability, AReadOnlyMachineFolderGivesAWindowsError) {
    const std::string folder = machineFolder().string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The order matters. The child first leaves the shared mount namespace and makes its
        // mounts private, so that nothing spreads to the rest of the system. The folder is then
        // bound to itself and remounted, because the read-only flag takes effect on a bind mount
        // only in that second step.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
                0) {
            ::_exit(77);
        }
        HKEY key = nullptr;
        const LONG answer = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\X", 0, nullptr, 0,
                                            KEY_ALL_ACCESS, nullptr, &key, nullptr);
        ::_exit(answer == static_cast<LONG>(ERROR_ACCESS_DENIED) ? 0 : 1);
    }
    const int code = waitBounded(child, std::chrono::seconds(60));
    // Code 77 means the mounts could not be set up, often for want of privilege. The registry was
    // not tried in that case, so the test is skipped and not failed.
    if (code == 77) {
        GTEST_SKIP() << "this machine lets no process make a read-only bind mount";
    }
    EXPECT_EQ(code, 0);
}

} // namespace
