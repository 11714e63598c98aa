// The processor and memory facts of the emulated machine in Windows' system
// information record: the processor architecture is the machine's (its
// Windows record, machine/WindowsVersion.h); page size and processor count
// are Linux's.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

using DWORD_PTR = std::uintptr_t;

inline constexpr WORD PROCESSOR_ARCHITECTURE_INTEL = 0;
inline constexpr WORD PROCESSOR_ARCHITECTURE_AMD64 = 9;
inline constexpr WORD PROCESSOR_ARCHITECTURE_ARM64 = 12;
inline constexpr WORD PROCESSOR_ARCHITECTURE_UNKNOWN = 0xFFFF;

struct SYSTEM_INFO {
    WORD wProcessorArchitecture;
    WORD wReserved;
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
};

// The machine as it is.
KELVO_API void GetNativeSystemInfo(SYSTEM_INFO* info) noexcept;
// The machine as the calling process sees it; this library's processes run
// natively, so the same record.
KELVO_API void GetSystemInfo(SYSTEM_INFO* info) noexcept;

} // namespace win
