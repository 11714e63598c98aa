// The registry store under several processes, a killed writer, a full disk and
// a machine folder that cannot be written.
#include "platform/WinError.h"
#include "platform/machine/Machine.h"
#include "platform/registry/Registry.h"

#include "support/BoundedChild.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace win;
using corvane::testing::waitBounded;

std::u16string wide(const std::string& text) {
    return {text.begin(), text.end()};
}

LONG writeDword(HKEY key, const std::u16string& name, DWORD value) {
    return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          4);
}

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
    RegCloseKey(openShared());
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            HKEY key = openShared();
            int failures = 0;
            for (int v = 0; v < kValues; ++v) {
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
    std::set<unsigned> acknowledged;
    unsigned v = 0;
    while (acknowledged.size() < 300 && ::read(pipeEnds[0], &v, sizeof(v)) == sizeof(v)) {
        acknowledged.insert(v);
    }
    ::kill(child, SIGKILL);
    while (::read(pipeEnds[0], &v, sizeof(v)) == sizeof(v)) {
        acknowledged.insert(v);
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", 0, KEY_READ, &key), 0);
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
    ASSERT_EQ(machine::limitRegistryStorePages(machine::registryStorePages()), 0u);
    const std::vector<BYTE> big(64 * 1024, 0xAB);
    LONG answer = 0;
    for (int i = 0; i < 64 && answer == 0; ++i) {
        answer = RegSetValueExW(key, wide("Big" + std::to_string(i)).c_str(), 0, REG_BINARY,
                                big.data(), static_cast<DWORD>(big.size()));
    }
    EXPECT_EQ(answer, static_cast<LONG>(ERROR_DISK_FULL));
    ASSERT_EQ(machine::limitRegistryStorePages(0), 0u);
    DWORD value = 0;
    DWORD size = 4;
    EXPECT_EQ(
        RegQueryValueExW(key, u"Before", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
        0);
    EXPECT_EQ(writeDword(key, u"After", 2), 0);
    RegCloseKey(key);
}

// In a child of its own mount namespace, the machine folder is bound read-only
// over itself: root's permissions cannot write through that.
TEST_F(RegistryReliability, AReadOnlyMachineFolderGivesAWindowsError) {
    const std::string folder = machineFolder().string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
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
    if (code == 77) {
        GTEST_SKIP() << "this machine lets no process make a read-only bind mount";
    }
    EXPECT_EQ(code, 0);
}

} // namespace
