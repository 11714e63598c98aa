// The Windows version of the emulated machine, in the records Windows fills.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr BYTE VER_NT_WORKSTATION = 1;
inline constexpr BYTE VER_NT_DOMAIN_CONTROLLER = 2;
inline constexpr BYTE VER_NT_SERVER = 3;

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

// The caller sets dwOSVersionInfoSize to the size of the record it passes; any
// other size fails with ERROR_INSUFFICIENT_BUFFER and writes nothing else.
KELVO_API BOOL GetVersionExW(OSVERSIONINFOW* info) noexcept;
KELVO_API BOOL GetVersionExW(OSVERSIONINFOEXW* info) noexcept;

} // namespace win
