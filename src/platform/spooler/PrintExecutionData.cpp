#include "platform/spooler/PrintExecutionData.h"

#include "platform/WinError.h"
#include "platform/kernel/LastError.h"
#include "platform/machine/SpoolerCallLog.h"
#include "platform/machine/SpoolerControl.h"

#include <atomic>
#include <cstdint>

namespace win {
namespace {

// The context in the low 32 bits, the client process id above, and bit 63
// telling that data was named: one word, so readers on other threads never
// see half of a change.
constexpr std::uint64_t kNamed = std::uint64_t{1} << 63;
std::atomic<std::uint64_t> gExecutionData{0};

} // namespace

BOOL GetPrintExecutionData(PRINT_EXECUTION_DATA* data) noexcept {
    machine::enterSpoolerCall("GetPrintExecutionData");
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::uint64_t word = gExecutionData.load(std::memory_order_acquire);
    if ((word & kNamed) == 0) {
        SetLastError(ERROR_NOT_FOUND);
        return FALSE;
    }
    data->context = static_cast<PRINT_EXECUTION_CONTEXT>(word & 0xFFFFFFFFu);
    data->clientAppPID = static_cast<DWORD>((word >> 32) & 0x7FFFFFFFu);
    return TRUE;
}

} // namespace win

namespace win::machine {

void setPrintExecutionData(PRINT_EXECUTION_CONTEXT context, DWORD clientProcessId) noexcept {
    const std::uint64_t word = kNamed | (std::uint64_t{clientProcessId & 0x7FFFFFFFu} << 32) |
                               static_cast<std::uint32_t>(context);
    gExecutionData.store(word, std::memory_order_release);
}

void clearPrintExecutionData() noexcept {
    gExecutionData.store(0, std::memory_order_release);
}

} // namespace win::machine
