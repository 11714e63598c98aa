// The facts of the emulated machine that Linux cannot answer: the Windows
// version it runs, its processor architecture, its ANSI code page and its
// user locale. These are the machine's defaults: the version, code page and
// locale are seeded into its registry on first use and read from there.
#pragma once

#include "platform/WinTypes.h"

namespace win::EmulatedMachineFacts {

inline constexpr DWORD kMajorVersion = 10;
inline constexpr DWORD kMinorVersion = 0;
inline constexpr DWORD kBuildNumber = 19045;
// The newest Windows the host process declares itself compatible with (its
// manifest's supportedOS entries on Windows).
inline constexpr DWORD kDeclaredMajorVersion = 10;
inline constexpr DWORD kDeclaredMinorVersion = 0;
inline constexpr const char16_t* kProductName = u"Windows 10 Pro";
inline constexpr BYTE kProductType = 1;        // VER_NT_WORKSTATION
inline constexpr WORD kSuiteMask = 0x0100;     // VER_SUITE_SINGLEUSERTS, as a workstation reports
inline constexpr WORD kNativeMachine = 0x8664; // IMAGE_FILE_MACHINE_AMD64
inline constexpr DWORD kAnsiCodePage = 1252;
inline constexpr const char16_t* kUserLocaleName = u"en-US";

} // namespace win::EmulatedMachineFacts
