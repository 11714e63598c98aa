// The facts of the emulated machine that Linux cannot answer: the Windows
// version it runs and its processor architecture. These are the machine's
// defaults; the stand-in's version and architecture queries answer from them.
#pragma once

#include "platform/WinTypes.h"

namespace win::EmulatedMachineFacts {

inline constexpr DWORD kMajorVersion = 10;
inline constexpr DWORD kMinorVersion = 0;
inline constexpr DWORD kBuildNumber = 19045;
inline constexpr BYTE kProductType = 1;        // VER_NT_WORKSTATION
inline constexpr WORD kSuiteMask = 0x0100;     // VER_SUITE_SINGLEUSERTS, as a workstation reports
inline constexpr WORD kNativeMachine = 0x8664; // IMAGE_FILE_MACHINE_AMD64

} // namespace win::EmulatedMachineFacts
