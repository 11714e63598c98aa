#include "platform/kernel/LocallyUniqueId.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/FaultInjection.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace win {

namespace {

// The low part starts above the well-known LUIDs (the privileges, the system
// logon sessions) and never comes back to 0.
constinit std::atomic<std::uint32_t> gNextLowPart{0x10000};

} // namespace

BOOL AllocateLocallyUniqueId(LUID* luid) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::AllocateLocallyUniqueId)) {
        return FALSE;
    }
    if (luid == nullptr) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    luid->LowPart = gNextLowPart.fetch_add(1, std::memory_order_relaxed);
    luid->HighPart = static_cast<LONG>(::getpid());
    return TRUE;
}

} // namespace win
