// The Windows version of the emulated machine (machine/WindowsVersion.h), in
// the records Windows fills, and the version-verification service.
//
// Two views, as on Windows: RtlGetVersion sees the kernel as it is;
// GetVersionExW and VerifyVersionInfoW see it as the host process's
// compatibility declaration lets them (a process that declares Windows 8 on a
// Windows 10 kernel is told 6.2 build 9200).
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

using NTSTATUS = LONG;
inline constexpr NTSTATUS STATUS_SUCCESS = 0;
inline constexpr NTSTATUS STATUS_INVALID_PARAMETER = static_cast<NTSTATUS>(0xC000000Du);

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr BYTE VER_NT_SERVER = 3;

// Suite bits.
inline constexpr WORD VER_SUITE_SMALLBUSINESS = 0x0001;
inline constexpr WORD VER_SUITE_ENTERPRISE = 0x0002;
inline constexpr WORD VER_SUITE_TERMINAL = 0x0010;
inline constexpr WORD VER_SUITE_DATACENTER = 0x0080;
inline constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;

// The fields a verification request compares (type mask).
inline constexpr DWORD VER_MINORVERSION = 0x01;
inline constexpr DWORD VER_MAJORVERSION = 0x02;
inline constexpr DWORD VER_BUILDNUMBER = 0x04;
inline constexpr DWORD VER_PLATFORMID = 0x08;
inline constexpr DWORD VER_SERVICEPACKMINOR = 0x10;
inline constexpr DWORD VER_SERVICEPACKMAJOR = 0x20;
inline constexpr DWORD VER_SUITENAME = 0x40;
inline constexpr DWORD VER_PRODUCT_TYPE = 0x80;

// How each field compares (condition mask entries).
inline constexpr BYTE VER_EQUAL = 1;
inline constexpr BYTE VER_GREATER = 2;
inline constexpr BYTE VER_GREATER_EQUAL = 3;
inline constexpr BYTE VER_LESS = 4;
inline constexpr BYTE VER_LESS_EQUAL = 5;
inline constexpr BYTE VER_AND = 6; // suite: every requested bit
inline constexpr BYTE VER_OR = 7;  // suite: any requested bit

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

struct OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXW) == 284);
using RTL_OSVERSIONINFOW = OSVERSIONINFOW;
using RTL_OSVERSIONINFOEXW = OSVERSIONINFOEXW;

// The caller sets dwOSVersionInfoSize to the size of the record it passes; any
// other size fails with ERROR_INSUFFICIENT_BUFFER and writes nothing else.
// Answers the version the host process's declaration lets it see.
KELVO_API BOOL GetVersionExW(OSVERSIONINFOW* info) noexcept;
KELVO_API BOOL GetVersionExW(OSVERSIONINFOEXW* info) noexcept;

// The kernel's own version (ntdll's entry). The record is a plain one (size
// 276) or, when its size field says 284, an extended one passed through this
// pointer type, as Windows callers do. Another size gives
// STATUS_INVALID_PARAMETER and writes nothing.
KELVO_API NTSTATUS RtlGetVersion(RTL_OSVERSIONINFOW* info) noexcept;

// Sets the condition for each field named in typeMask (3 bits per field, in
// the order of the VER_ field bits); condition 0 leaves the mask unchanged.
KELVO_API ULONGLONG VerSetConditionMask(ULONGLONG conditionMask, DWORD typeMask,
                                        BYTE condition) noexcept;

// TRUE when the system, as the host process sees it, satisfies every field
// named in typeMask under its condition: major, minor and service-pack
// numbers compare together, most significant first, under the condition of
// the most significant one named; build, platform, product type and suite
// each on their own. Not satisfied: FALSE with ERROR_OLD_WIN_VERSION. A zero
// type or condition mask, or a field without a condition: FALSE with
// ERROR_BAD_ARGUMENTS; a null record ERROR_INVALID_PARAMETER.
KELVO_API BOOL VerifyVersionInfoW(OSVERSIONINFOEXW* info, DWORD typeMask,
                                  ULONGLONG conditionMask) noexcept;

} // namespace win
