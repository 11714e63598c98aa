// The emulated Windows installation as one record, for test harnesses: which
// kernel version and build the machine runs, the newest version the host
// process declares compatibility with, the product type and suite mask, the
// native processor and the product name. The record lives in the machine's
// registry, where Windows keeps each part (the declared compatibility and the
// suite mask, which Windows derives, in SOFTWARE\Corvane\EmulatedWindows);
// writing the registry there changes it as well.
//
// What the stand-in answers from it:
// - RtlGetVersion: the kernel version, build, product type and suite mask;
// - GetVersionExW and VerifyVersionInfoW: the version as the host process's
//   declaration lets it see, by Windows' compatibility rule: on a kernel newer
//   than 6.2 the process sees the declared version, at least 6.2 and at most
//   the kernel's (build 9200 for 6.2, 9600 for 6.3);
// - IsWow64Process2, GetNativeSystemInfo and GetSystemInfo: the processor;
// - WMI's Win32_OperatingSystem: the caption "Microsoft " + the product name.
//
// Processes read the record on each question; the library's own process-wide
// caches keep their first answer, so a harness changes the record before it
// starts (or forks) the process under test.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/machine/EmulatedMachineFacts.h"

#include <string>

namespace win::machine {

struct WindowsVersionRecord {
    DWORD majorVersion = EmulatedMachineFacts::kMajorVersion;
    DWORD minorVersion = EmulatedMachineFacts::kMinorVersion;
    DWORD buildNumber = EmulatedMachineFacts::kBuildNumber;
    DWORD declaredMajorVersion = EmulatedMachineFacts::kDeclaredMajorVersion;
    DWORD declaredMinorVersion = EmulatedMachineFacts::kDeclaredMinorVersion;
    BYTE productType = EmulatedMachineFacts::kProductType; // 1 workstation, 2 DC, 3 server
    WORD suiteMask = EmulatedMachineFacts::kSuiteMask;
    WORD nativeMachine = EmulatedMachineFacts::kNativeMachine; // 0x8664, 0x14C or 0xAA64
    std::u16string productName = EmulatedMachineFacts::kProductName;
};

// Writes the whole record; 0 or the Windows error of the registry write. A
// native machine other than the three above is refused with
// ERROR_INVALID_PARAMETER and nothing is written.
KELVO_API DWORD setWindowsVersion(const WindowsVersionRecord& record) noexcept;

// The record as the registry holds it; a part that is missing or unreadable
// has its default.
KELVO_API WindowsVersionRecord windowsVersion() noexcept;

} // namespace win::machine
