// The calling process as Windows names it: its pseudo handle and the machine
// types it and the emulated machine run.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

using USHORT = std::uint16_t;

inline constexpr USHORT IMAGE_FILE_MACHINE_UNKNOWN = 0;
inline constexpr USHORT IMAGE_FILE_MACHINE_I386 = 0x014C;
inline constexpr USHORT IMAGE_FILE_MACHINE_AMD64 = 0x8664;
inline constexpr USHORT IMAGE_FILE_MACHINE_ARM64 = 0xAA64;

// The pseudo handle (-1) that stands for the calling process; it needs no closing.
KELVO_API HANDLE GetCurrentProcess() noexcept;

// For the calling process only (its pseudo handle): the process runs natively
// (IMAGE_FILE_MACHINE_UNKNOWN, not under WOW64) on the emulated machine's
// processor (machine/WindowsVersion.h). Any other handle fails with ERROR_INVALID_HANDLE, a null
// processMachine with ERROR_INVALID_PARAMETER; nativeMachine may be null.
KELVO_API BOOL IsWow64Process2(HANDLE process, USHORT* processMachine,
                               USHORT* nativeMachine) noexcept;

} // namespace win
