// The machine folder follows the environment at every call, also through the
// text form that hot callers keep: a new value, a value changed in the
// environment's own string, and a variable removed are all seen at once, by
// every thread, one that is ending included; and the registry opens the store
// of the folder now named.
#include "platform/machine/MachineFolder.h"
#include "platform/registry/Registry.h"

#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using corvane::testing::FreshMachineTest;
using corvane::testing::ScopedMachineFolder;
using win::MachineFolder;

// Saves the folder variables and puts them back, so a test may change them.
class MachineFolderTest : public FreshMachineTest {
protected:
    MachineFolderTest() {
        for (int i = 0; i < 3; ++i) {
            const char* value = std::getenv(kNames[i]);
            had_[i] = value != nullptr;
            saved_[i] = value != nullptr ? value : "";
        }
    }
    ~MachineFolderTest() override {
        for (int i = 0; i < 3; ++i) {
            if (had_[i]) {
                ::setenv(kNames[i], saved_[i].c_str(), 1);
            } else {
                ::unsetenv(kNames[i]);
            }
        }
    }

    static constexpr const char* kNames[3] = {"CORVANE_MACHINE_DIR", "XDG_STATE_HOME", "HOME"};

private:
    bool had_[3] = {};
    std::string saved_[3];
};

TEST_F(MachineFolderTest, TheTextFollowsEachVariableAsItChanges) {
    ::setenv("CORVANE_MACHINE_DIR", "/tmp/first", 1);
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/first");
    ::setenv("CORVANE_MACHINE_DIR", "/tmp/second", 1);
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/second");
    ::setenv("CORVANE_MACHINE_DIR", "/tmp/first", 1);
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/first");

    ::unsetenv("CORVANE_MACHINE_DIR");
    ::setenv("XDG_STATE_HOME", "/tmp/state", 1);
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/state/corvane/machine");
    ::unsetenv("XDG_STATE_HOME");
    ::setenv("HOME", "/tmp/home", 1);
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/home/.local/state/corvane/machine");
    ::setenv("CORVANE_MACHINE_DIR", "", 1); // empty counts as unset
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/home/.local/state/corvane/machine");
    EXPECT_EQ(*MachineFolder::cachedPathText(), MachineFolder::path().native());
}

TEST_F(MachineFolderTest, AValueChangedInItsOwnStringIsSeen) {
    // putenv keeps the caller's string itself: same pointer, new contents.
    static char entry[] = "CORVANE_MACHINE_DIR=/tmp/aaaa";
    ::putenv(entry);
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/aaaa");
    std::memcpy(entry + std::strlen("CORVANE_MACHINE_DIR=/tmp/"), "bbbb", 4);
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/bbbb");
    ::setenv("CORVANE_MACHINE_DIR", "/tmp/other", 1); // the environment lets go of entry
}

TEST_F(MachineFolderTest, EveryThreadSeesTheFolderNamedNow) {
    ::setenv("CORVANE_MACHINE_DIR", "/tmp/before", 1);
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/before");
    std::string seen;
    std::thread([&] { seen = *MachineFolder::cachedPathText(); }).join();
    EXPECT_EQ(seen, "/tmp/before");
    ::setenv("CORVANE_MACHINE_DIR", "/tmp/after", 1);
    std::thread([&] { seen = *MachineFolder::cachedPathText(); }).join();
    EXPECT_EQ(seen, "/tmp/after");
    EXPECT_EQ(*MachineFolder::cachedPathText(), "/tmp/after");
}

TEST_F(MachineFolderTest, AThreadEndingStillReachesTheRegistry) {
    // The thread's own object is made before the folder's copy, so it ends
    // after it, and then uses the registry.
    struct AtThreadEnd {
        win::LONG* result;
        ~AtThreadEnd() {
            win::HKEY key = nullptr;
            *result = win::RegCreateKeyExW(win::HKEY_CURRENT_USER, u"Software\\Ending", 0, nullptr,
                                           0, win::KEY_ALL_ACCESS, nullptr, &key, nullptr);
            win::RegCloseKey(key);
        }
    };
    win::LONG result = -1;
    std::thread([&] {
        thread_local AtThreadEnd atEnd{&result};
        ASSERT_NE(MachineFolder::cachedPathText(), nullptr);
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, u"Software\\Started", 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        win::RegCloseKey(key);
    }).join();
    EXPECT_EQ(result, 0);
}

TEST_F(MachineFolderTest, TheRegistryOpensTheStoreOfTheFolderNamedNow) {
    // A value written on one machine is not found on the next, and is found
    // again when the first is named once more.
    const auto writeMarker = [] {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyExW(win::HKEY_CURRENT_USER, u"Software\\Marker", 0, nullptr, 0,
                                       win::KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        const win::DWORD one = 1;
        EXPECT_EQ(win::RegSetValueExW(key, u"Here", 0, win::REG_DWORD,
                                      reinterpret_cast<const win::BYTE*>(&one), 4),
                  0);
        win::RegCloseKey(key);
    };
    const auto markerFound = [] {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyExW(win::HKEY_CURRENT_USER, u"Software\\Marker", 0, win::KEY_READ,
                               &key) != 0) {
            return false;
        }
        win::DWORD value = 0;
        win::DWORD size = sizeof(value);
        const bool found = win::RegQueryValueExW(key, u"Here", nullptr, nullptr,
                                                 reinterpret_cast<win::BYTE*>(&value), &size) == 0;
        win::RegCloseKey(key);
        return found;
    };
    writeMarker();
    ASSERT_TRUE(markerFound());
    const std::string first = std::getenv("CORVANE_MACHINE_DIR");
    {
        const ScopedMachineFolder other;
        EXPECT_FALSE(markerFound());
        ::setenv("CORVANE_MACHINE_DIR", first.c_str(), 1);
        EXPECT_TRUE(markerFound());
        ::setenv("CORVANE_MACHINE_DIR", other.path().c_str(), 1);
        EXPECT_FALSE(markerFound());
    }
}

} // namespace
