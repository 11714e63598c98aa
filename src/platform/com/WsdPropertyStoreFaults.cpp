#include "platform/com/WsdPropertyStoreFaults.h"

#include <atomic>
#include <cstdint>

namespace win::pnp {
namespace {

// Index and error in one word, so a reader on another thread never sees the
// index of one fault with the error of another: the index above, the error
// below; 0 is no fault.
std::atomic<std::uint64_t> faults[2];

std::atomic<std::uint64_t>& faultOf(machine::PropertyStoreCall call) noexcept {
    return faults[call == machine::PropertyStoreCall::GetAt ? 0 : 1];
}

} // namespace

void setPropertyStoreFault(machine::PropertyStoreCall call, DWORD index, HRESULT error) noexcept {
    const std::uint64_t word =
        error == S_OK ? 0 : (std::uint64_t{index} << 32) | static_cast<std::uint32_t>(error);
    faultOf(call).store(word);
}

HRESULT propertyStoreFault(machine::PropertyStoreCall call, DWORD index) noexcept {
    const std::uint64_t word = faultOf(call).load();
    if (word == 0 || (word >> 32) != index) {
        return S_OK;
    }
    return static_cast<HRESULT>(static_cast<std::uint32_t>(word));
}

} // namespace win::pnp
