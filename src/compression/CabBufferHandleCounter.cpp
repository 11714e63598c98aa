#include "compression/CabBufferHandleCounter.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<std::uint32_t>& counter() noexcept {
    static std::atomic<std::uint32_t> value{0};
    static const bool seeded = [] {
        const auto address = reinterpret_cast<std::uintptr_t>(&value);
        value.store(static_cast<std::uint32_t>(address & 0xFFFFFFFFu));
        return true;
    }();
    (void)seeded;
    return value;
}

} // namespace

win::INT_PTR CabBufferHandleCounter::Next() noexcept {
    for (;;) {
        const auto handle =
            static_cast<std::int32_t>(counter().fetch_add(1, std::memory_order_relaxed) + 1u);
        // -1 means no handle, and 0 is what a Cabinet notification answers to
        // skip a file: neither may stand for an open buffer.
        if (handle != -1 && handle != 0) {
            return static_cast<win::INT_PTR>(handle);
        }
    }
}
