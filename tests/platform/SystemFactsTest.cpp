/*
 * What the platform layer reports about version, process architecture, computer name and user name
 * is compared with fixed values or with what the host itself says through gethostname and
 * getpwuid. The name tests also check the size protocol, in which the count that comes back means
 * different things on success and on failure. Where an error code is checked after a reset to
 * zero, the reset shows that the failing call set it.
 */
#include "platform/WinError.h"
#include "platform/kernel/ComputerName.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemVersion.h"
#include "platform/security/UserName.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// Widens byte by byte, which is right for ASCII only: a byte above 0x7F would need decoding.
std::u16string asciiToUtf16(const std::string& text) {
    return {text.begin(), text.end()};
}

// The NetBIOS form of this host's name, for hosts with ASCII names.
std::u16string expectedComputerName() {
    // gethostname may leave a cut name without a terminator, so the array starts zeroed and its
    // last byte is withheld from the call.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    std::string label(host);
    // Takes the text before the first dot, or all of it when there is none, then at most 15
    // characters: "build-server-0042.lan" gives "build-server-00".
    label = label.substr(0, label.find('.')).substr(0, 15);
    std::transform(label.begin(), label.end(), label.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return asciiToUtf16(label);
}

TEST(SystemVersion, TheEmulatedMachineIsAWindows10Build19045Workstation) {
    win::OSVERSIONINFOEXW info{};
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(win::GetVersionExW(&info));
    EXPECT_EQ(info.dwMajorVersion, 10u);
    EXPECT_EQ(info.dwMinorVersion, 0u);
    EXPECT_EQ(info.dwBuildNumber, 19045u);
    EXPECT_EQ(info.dwPlatformId, win::VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(info.wProductType, win::VER_NT_WORKSTATION);
    EXPECT_EQ(info.szCSDVersion[0], u'\0');

    win::OSVERSIONINFOW plain{};
    plain.dwOSVersionInfoSize = sizeof plain;
    ASSERT_TRUE(win::GetVersionExW(&plain));
    EXPECT_EQ(plain.dwBuildNumber, 19045u);
}

TEST(SystemVersion, ARecordOfTheWrongSizeIsRefused) {
    win::OSVERSIONINFOEXW info{};
    // This size is accepted for the plain record in the test above, but not when an extended
    // record is passed. The refused call leaves the version fields at zero.
    info.dwOSVersionInfoSize = sizeof(win::OSVERSIONINFOW); // the extended record's size is 284
    win::SetLastError(0);
    EXPECT_FALSE(win::GetVersionExW(&info));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(info.dwMajorVersion, 0u);
}

TEST(CurrentProcess, RunsNativelyOnAnX64Machine) {
    // Starts as non-zero because the expected IMAGE_FILE_MACHINE_UNKNOWN is zero; otherwise a call
    // that wrote nothing would pass.
    win::USHORT process = 0xFFFF;
    win::USHORT native = 0;
    ASSERT_TRUE(win::IsWow64Process2(win::GetCurrentProcess(), &process, &native));
    EXPECT_EQ(process, win::IMAGE_FILE_MACHINE_UNKNOWN);
    EXPECT_EQ(native, win::IMAGE_FILE_MACHINE_AMD64);
    ASSERT_TRUE(win::IsWow64Process2(win::GetCurrentProcess(), &process, nullptr));

    win::SetLastError(0);
    EXPECT_FALSE(win::IsWow64Process2(nullptr, &process, &native));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);
}

TEST(ComputerName, IsTheHostNamesFirstLabelInUpperCase) {
    win::WCHAR name[win::MAX_COMPUTERNAME_LENGTH + 1] = {};
    // Goes in as the capacity with the terminator and comes back as the length without it, so
    // name[size] is the terminator.
    win::DWORD size = win::MAX_COMPUTERNAME_LENGTH + 1;
    ASSERT_TRUE(win::GetComputerNameW(name, &size));
    EXPECT_EQ(std::u16string(name, size), expectedComputerName());
    EXPECT_EQ(name[size], u'\0');
    EXPECT_LE(size, win::MAX_COMPUTERNAME_LENGTH);
}

TEST(ComputerName, ASmallBufferLearnsTheSizeItNeeds) {
    const std::u16string expected = expectedComputerName();
    win::WCHAR tooSmall[1] = {u'x'};
    win::DWORD size = 1;
    win::SetLastError(0);
    EXPECT_FALSE(win::GetComputerNameW(tooSmall, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_BUFFER_OVERFLOW);
    // On failure the size includes the terminator, one more than the count a successful call
    // reports, and the buffer keeps its old content.
    EXPECT_EQ(size, expected.size() + 1);
    EXPECT_EQ(tooSmall[0], u'x');

    EXPECT_FALSE(win::GetComputerNameW(nullptr, nullptr));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_PARAMETER);
}

TEST(UserName, IsTheAccountOfTheEffectiveUser) {
    const passwd* account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    const std::u16string expected = asciiToUtf16(account->pw_name);

    // The first call, with no buffer, only asks for the size; the second uses it unchanged. Unlike
    // GetComputerNameW, success here also counts the terminator.
    win::DWORD size = 0;
    win::SetLastError(0);
    EXPECT_FALSE(win::GetUserNameW(nullptr, &size));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INSUFFICIENT_BUFFER);
    ASSERT_EQ(size, expected.size() + 1);

    std::u16string name(size, u'?');
    ASSERT_TRUE(win::GetUserNameW(name.data(), &size));
    EXPECT_EQ(size, expected.size() + 1) << "the count includes the terminating zero";
    EXPECT_EQ(name, expected + u'\0');
}

} // namespace
