/*
 * Checks the name of the running executable in its Windows form, and the ids of the process and
 * its threads, against what Linux itself reports under /proc. The expected name is derived from
 * the /proc/self/exe link at run time, so the tests do not depend on where the binary lies.
 */
#include "platform/kernel/Module.h"
#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/ProcessThreads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The executable's name as the library writes it: Z: for the Linux root and
// backslashes. The tests' own paths are plain ASCII.
std::u16string expectedExecutableName() {
    const std::string linuxPath = std::filesystem::read_symlink("/proc/self/exe").string();
    // The link holds an absolute path, so a backslash follows the drive: /opt/t would become
    // Z:\\opt\\t.
    std::u16string name = u"Z:";
    for (char c : linuxPath) {
        name += c == '/' ? u'\\' : static_cast<char16_t>(c);
    }
    return name;
}

TEST(GetModuleFileNameW, NamesTheExecutableInWindowsForm) {
    const std::u16string expected = expectedExecutableName();
    ASSERT_TRUE(expected.starts_with(u"Z:\\"));
    char16_t buffer[2048];
    // The planted value shows that a successful call leaves the last error alone.
    win::SetLastError(55);
    const win::DWORD length = win::GetModuleFileNameW(nullptr, buffer, 2048);
    EXPECT_EQ(std::u16string(buffer, length), expected);
    EXPECT_EQ(buffer[length], u'\0');
    EXPECT_EQ(win::GetLastError(), 55u);
}

TEST(GetModuleFileNameW, CutsTheNameToASmallBuffer) {
    const std::u16string expected = expectedExecutableName();
    char16_t buffer[8];
    // The filler shows how far the call writes. With a size of 5 it stores four characters and a
    // NUL, and the element after them keeps its mark. The return value is then the size, 5, and
    // not the 4 characters stored.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(win::GetModuleFileNameW(nullptr, buffer, 5), 5u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(buffer, 4), expected.substr(0, 4));
    EXPECT_EQ(buffer[4], u'\0');
    EXPECT_EQ(buffer[5], u'#');

    // Exactly the name's length leaves no room for the NUL.
    std::u16string exact(expected.size(), u'#');
    const auto size = static_cast<win::DWORD>(expected.size());
    // The return value equals the full length of the name here, so the last error is what tells
    // the caller that the name was cut.
    EXPECT_EQ(win::GetModuleFileNameW(nullptr, exact.data(), size), size);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);

    win::SetLastError(0);
    EXPECT_EQ(win::GetModuleFileNameW(nullptr, nullptr, 0), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
}

TEST(GetModuleFileNameW, RefusesUnknownModulesAndAMissingBuffer) {
    char16_t buffer[64];
    int notAModule = 0;
    // The address of a local variable is a non-null handle that matches no module.
    EXPECT_EQ(win::GetModuleFileNameW(reinterpret_cast<win::HMODULE>(&notAModule), buffer, 64), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(win::GetModuleFileNameW(nullptr, nullptr, 64), 0u);
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

// /proc/self names the process, /proc/thread-self "<pid>/task/<tid>".
TEST(ProcessThreads, IdsAreTheLinuxProcessAndKernelThreadIds) {
    const auto pid = std::stoul(std::filesystem::read_symlink("/proc/self").string());
    EXPECT_EQ(win::GetCurrentProcessId(), pid);
    // The link is resolved for the thread that reads it, so this must run on the thread whose id
    // is wanted.
    const auto threadOf = [] {
        const std::string threadSelf = std::filesystem::read_symlink("/proc/thread-self").string();
        return std::stoul(threadSelf.substr(threadSelf.rfind('/') + 1));
    };
    EXPECT_EQ(win::GetCurrentThreadId(), threadOf());
    // The two start values differ, so the comparison would fail if the thread filled in neither.
    win::DWORD otherId = 0;
    unsigned long otherExpected = 1;
    std::thread([&] {
        otherId = win::GetCurrentThreadId();
        otherExpected = threadOf();
    }).join();
    // Comparing after the join is free of races, and the ids were both read while the other thread
    // was alive.
    EXPECT_EQ(otherId, otherExpected);
    EXPECT_NE(otherId, win::GetCurrentThreadId());
}

} // namespace
