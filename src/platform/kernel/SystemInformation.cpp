/*
 * Fills the system information record from two sources: the architecture from the machine's
 * Windows record, page size and processor count from sysconf. The architecture is translated first
 * and the processor type is derived from the result, so the two fields agree. Both entry points
 * give the same record, and a null pointer is ignored.
 */
#include "platform/kernel/SystemInformation.h"

#include "platform/kernel/CurrentProcess.h"
#include "platform/machine/WindowsVersion.h"

#include <unistd.h>

#include <algorithm>

namespace win {
namespace {

WORD architectureOf(WORD machine) {
    switch (machine) {
    case IMAGE_FILE_MACHINE_AMD64:
        return PROCESSOR_ARCHITECTURE_AMD64;
    case IMAGE_FILE_MACHINE_I386:
        return PROCESSOR_ARCHITECTURE_INTEL;
    case IMAGE_FILE_MACHINE_ARM64:
        return PROCESSOR_ARCHITECTURE_ARM64;
    default:
        return PROCESSOR_ARCHITECTURE_UNKNOWN;
    }
}

// The processor type constants Windows reports for each architecture.
DWORD processorTypeOf(WORD architecture) {
    switch (architecture) {
    case PROCESSOR_ARCHITECTURE_AMD64:
        return 8664; // PROCESSOR_AMD_X8664
    case PROCESSOR_ARCHITECTURE_INTEL:
        return 586; // PROCESSOR_INTEL_PENTIUM
    default:
        return 0;
    }
}

} // namespace

void GetNativeSystemInfo(SYSTEM_INFO* info) noexcept {
    if (info == nullptr) {
        return;
    }
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which the clamp turns into one processor; 64 is the number of
    // bits in the processor mask.
    const long processors = std::clamp(::sysconf(_SC_NPROCESSORS_ONLN), 1L, 64L);
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = architectureOf(machine::windowsVersion().nativeMachine);
    info->dwPageSize = static_cast<DWORD>(pageSize > 0 ? pageSize : 4096);
    // The user-mode range Windows gives a 64-bit process.
    info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(std::uintptr_t{0x10000});
    info->lpMaximumApplicationAddress =
        reinterpret_cast<LPVOID>(std::uintptr_t{0x00007FFFFFFEFFFFull});
    info->dwNumberOfProcessors = static_cast<DWORD>(processors);
    // Four processors give (1 << 4) - 1 = 0xF. 64 need their own case, since shifting a 64-bit
    // value by 64 is undefined.
    info->dwActiveProcessorMask =
        processors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << processors) - 1;
    info->dwProcessorType = processorTypeOf(info->wProcessorArchitecture);
    info->dwAllocationGranularity = 0x10000;
}

void GetSystemInfo(SYSTEM_INFO* info) noexcept {
    GetNativeSystemInfo(info);
}

} // namespace win
