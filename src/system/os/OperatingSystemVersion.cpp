// OperatingSystem: the version tests, the version enumeration and the
// processor architecture.
#include "platform/WinError.h"
#include "platform/kernel/CurrentProcess.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/SystemInformation.h"
#include "platform/kernel/SystemVersion.h"
#include "system/os/OperatingSystem.h"
#include "system/os/RuntimeImport.h"

// The first two keep answers for the whole process; their Unknown value means that detection has
// not run yet.
std::atomic<OperatingSystem::OperatingSystemType> OperatingSystem::m_eOS{OSUnknown};
std::atomic<OperatingSystem::TriValueType> OperatingSystem::m_b64bitOS{TriUnknown};
std::atomic<OperatingSystem::TriValueType> OperatingSystem::m_eEnglishPaperSizes{TriUnknown};

namespace {

// Windows 11 still reports version 10.0, so the build number is what tells it from Windows 10.
constexpr win::DWORD kFirstWindows11Build = 22000;
constexpr win::DWORD kFirstPsaApiV2Build = 22621;
constexpr win::WORD kServerSuites = win::VER_SUITE_SMALLBUSINESS | win::VER_SUITE_ENTERPRISE;

using RtlGetVersionFunction = win::NTSTATUS(win::RTL_OSVERSIONINFOW*) noexcept;
using IsWow64Process2Function = win::BOOL(win::HANDLE, win::USHORT*, win::USHORT*) noexcept;
using GetNativeSystemInfoFunction = void(win::SYSTEM_INFO*) noexcept;

// The kernel's version record, from ntdll.dll's RtlGetVersion (no import: it
// is not part of the documented interface); false when it is missing or fails.
bool kernelVersionRecord(win::OSVERSIONINFOEXW& record) {
    // The record is cleared and sized on each call. The size tells RtlGetVersion that it was
    // handed the longer form, which also carries the product type that isWorkstation10Build reads.
    record = win::OSVERSIONINFOEXW{};
    record.dwOSVersionInfoSize = sizeof record;
    // Resolved on the first call and kept, a null result included, so a missing entry is not
    // looked up again.
    static RtlGetVersionFunction* const getVersion =
        runtimeImport<RtlGetVersionFunction>(u"ntdll.dll", "RtlGetVersion");
    return getVersion != nullptr &&
           getVersion(reinterpret_cast<win::RTL_OSVERSIONINFOW*>(&record)) == win::STATUS_SUCCESS;
}

// At least major.minor (service pack 0.0 or later), as the host process may see it.
bool verifiesAtLeast(win::DWORD major, win::DWORD minor) {
    win::OSVERSIONINFOEXW request{};
    request.dwOSVersionInfoSize = sizeof request;
    request.dwMajorVersion = major;
    request.dwMinorVersion = minor;
    constexpr win::DWORD fields = win::VER_MAJORVERSION | win::VER_MINORVERSION |
                                  win::VER_SERVICEPACKMAJOR | win::VER_SERVICEPACKMINOR;
    const win::ULONGLONG conditions = win::VerSetConditionMask(0, fields, win::VER_GREATER_EQUAL);
    return win::VerifyVersionInfoW(&request, fields, conditions) != win::FALSE;
}

// One field alone, greater or equal.
bool verifiesField(win::DWORD field, win::DWORD value) {
    // The other fields take no part in the comparison: a minor value of 4 is met by 6.4 but not by
    // 10.0, whose minor number is 0. That is why detectCurrentOS asks about the major number as
    // well.
    win::OSVERSIONINFOEXW request{};
    request.dwOSVersionInfoSize = sizeof request;
    if (field == win::VER_MAJORVERSION) {
        request.dwMajorVersion = value;
    } else {
        request.dwMinorVersion = value;
    }
    return win::VerifyVersionInfoW(&request, field,
                                   win::VerSetConditionMask(0, field, win::VER_GREATER_EQUAL)) !=
           win::FALSE;
}

// One of the two server suites; false with the last error on failure.
bool hasServerSuite() {
    win::OSVERSIONINFOEXW request{};
    request.dwOSVersionInfoSize = sizeof request;
    // Both bits are requested together, and VER_OR accepts a machine that has at least one of
    // them.
    request.wSuiteMask = kServerSuites;
    return win::VerifyVersionInfoW(&request, win::VER_SUITENAME,
                                   win::VerSetConditionMask(0, win::VER_SUITENAME, win::VER_OR)) !=
           win::FALSE;
}

// The build number is compared only on a 10.0 workstation. With firstBuild 22000, build 22631
// passes and 19045 does not; a server answers false whatever its build, and so does a failed
// kernel query.
bool isWorkstation10Build(win::DWORD firstBuild) {
    win::OSVERSIONINFOEXW record;
    return kernelVersionRecord(record) && record.dwMajorVersion == 10 &&
           record.dwMinorVersion == 0 && record.wProductType == win::VER_NT_WORKSTATION &&
           record.dwBuildNumber >= firstBuild;
}

// Relies on the enumeration's order: each 64-bit value must come directly after its 32-bit
// partner, or the added 1 lands on an unrelated system.
OperatingSystem::OperatingSystemType pick(bool x64, OperatingSystem::OperatingSystemType other) {
    return static_cast<OperatingSystem::OperatingSystemType>(other + (x64 ? 1 : 0));
}

} // namespace

bool OperatingSystem::IsOsVersionXPOrLater() {
    return verifiesAtLeast(5, 1);
}
bool OperatingSystem::IsOsVersionVistaOrLater() {
    return verifiesAtLeast(6, 0);
}
bool OperatingSystem::IsOsVersionWin7OrLater() {
    return verifiesAtLeast(6, 1);
}
bool OperatingSystem::IsOsVersionWin8OrLater() {
    return verifiesAtLeast(6, 2);
}
bool OperatingSystem::IsOsVersionWin8Pt1OrLater() {
    return verifiesAtLeast(6, 3);
}
bool OperatingSystem::IsOsVersionGreaterThanOrEqual(win::DWORD major, win::DWORD minor) {
    return verifiesAtLeast(major, minor);
}

// Uses the kernel's record, because VerifyVersionInfoW may report an older version to a process
// whose manifest does not declare support for Windows 10. A later major number passes too.
bool OperatingSystem::IsOsVersionWin10() {
    win::OSVERSIONINFOEXW record;
    return kernelVersionRecord(record) && record.dwMajorVersion >= 10;
}
bool OperatingSystem::IsOsVersionWinServer2016() {
    return IsOsVersionWin10();
}
bool OperatingSystem::IsOsVersionWin11() {
    return isWorkstation10Build(kFirstWindows11Build);
}
bool OperatingSystem::IsPsaApiV2Supported() {
    return isWorkstation10Build(kFirstPsaApiV2Build);
}
bool OperatingSystem::IsOsVersionGreaterThanOrEqualWin81(win::DWORD major, win::DWORD minor) {
    win::OSVERSIONINFOEXW record;
    if (!kernelVersionRecord(record)) {
        return false;
    }
    // The minor number matters only when the major numbers are equal. Asked for 6.3, version 10.0
    // passes on its major number alone, while 6.2 fails on the minor one.
    return record.dwMajorVersion > major ||
           (record.dwMajorVersion == major && record.dwMinorVersion >= minor);
}

bool OperatingSystem::IsServerOsVersion() {
    return hasServerSuite();
}
bool OperatingSystem::IsServerOS(bool answerOnError) {
    if (hasServerSuite()) {
        return true;
    }
    // ERROR_OLD_WIN_VERSION means that the comparison ran and did not match, which is a real no.
    // With another error the question stayed open, so the caller's choice is returned.
    return win::GetLastError() == win::ERROR_OLD_WIN_VERSION ? false : answerOnError;
}

bool OperatingSystem::IsArm64Device() {
    return false;
}
bool OperatingSystem::Isx86ProcessOnArm64Device() {
    return false;
}
bool IsArm64Device() {
    return false;
}

// Gives the machine type of the system itself, even to a process running under emulation; the
// process's own type is fetched because the call requires it, then dropped. Zero stands for a
// missing entry or a failed call.
unsigned short OperatingSystem::GetNativeOsArchitecture() {
    static IsWow64Process2Function* const isWow64Process2 =
        runtimeImport<IsWow64Process2Function>(u"kernel32.dll", "IsWow64Process2");
    win::USHORT process = 0;
    win::USHORT native = 0;
    if (isWow64Process2 == nullptr ||
        !isWow64Process2(win::GetCurrentProcess(), &process, &native)) {
        return 0;
    }
    return native;
}

bool OperatingSystem::Is_x64Windows() {
    if (m_b64bitOS.load(std::memory_order_relaxed) == TriUnknown) {
        m_b64bitOS.store(TriNo, std::memory_order_relaxed);
        // GetSystemInfo would describe the emulated processor to a 32-bit process on 64-bit
        // Windows; this entry reports the real one.
        static GetNativeSystemInfoFunction* const getNativeSystemInfo =
            runtimeImport<GetNativeSystemInfoFunction>(u"kernel32.dll", "GetNativeSystemInfo");
        // Zeroed because the entry may be missing. Zero is the architecture value for 32-bit
        // Intel, so the test below then fails and the answer is no.
        win::SYSTEM_INFO info{};
        if (getNativeSystemInfo != nullptr) {
            getNativeSystemInfo(&info);
        }
        // Only AMD64 counts as x64 here; other 64-bit architectures answer no.
        if (info.wProcessorArchitecture == win::PROCESSOR_ARCHITECTURE_AMD64) {
            m_b64bitOS.store(TriYes, std::memory_order_relaxed);
        }
    }
    return m_b64bitOS.load(std::memory_order_relaxed) == TriYes;
}

OperatingSystem::OperatingSystemType OperatingSystem::GetCurrentOS() {
    const OperatingSystemType known = m_eOS.load(std::memory_order_relaxed);
    // A known value is returned without detecting again, so later calls cost one atomic load.
    if (known != OSUnknown) {
        return known;
    }
    m_eOS.store(OSOther, std::memory_order_relaxed);
    const OperatingSystemType detected = detectCurrentOS();
    m_eOS.store(detected, std::memory_order_relaxed);
    return detected;
}

OperatingSystem::OperatingSystemType OperatingSystem::detectCurrentOS() {
    const bool x64 = Is_x64Windows();
    // Each test sets a minimum, so the newest must come first: a 6.1 system would also pass the
    // tests for 6.0 and 5.1 and be taken for an older one.
    if (verifiesAtLeast(6, 3)) {
        // Among systems past 6.3, 10.0 is caught by its major number and a 6.4 by its minor one.
        // OSNewer has no separate 64-bit value, so x64 is not used.
        if (verifiesField(win::VER_MAJORVERSION, 7) || verifiesField(win::VER_MINORVERSION, 4)) {
            return OSNewer;
        }
        return pick(x64, OSWin8Pt1_32);
    }
    if (verifiesAtLeast(6, 2)) {
        // The suite test separates server from workstation where both share a version number: 6.2
        // on x64 gives the value after OSWinServer2012_32 with a server suite, and the one after
        // OSWin8_32 without.
        return pick(x64, IsServerOsVersion() ? OSWinServer2012_32 : OSWin8_32);
    }
    if (verifiesAtLeast(6, 1)) {
        return pick(x64, OSWin7_32);
    }
    if (verifiesAtLeast(6, 0)) {
        return pick(x64, IsServerOsVersion() ? OSWinServer2008_32 : OSVista32);
    }
    if (verifiesAtLeast(5, 1)) {
        return pick(x64, IsServerOsVersion() ? OSWinServer2003_32 : OSWinXP32);
    }
    return OSWin2000;
}
