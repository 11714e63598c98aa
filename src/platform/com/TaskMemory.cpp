/*
 * Maps the task allocator onto the C heap, so its blocks and malloc's share one family; allocation
 * can be made to fail by injection.
 */
#include "platform/com/TaskMemory.h"

#include "platform/machine/FaultInjection.h"

#include <cstdlib>

namespace win {

LPVOID CoTaskMemAlloc(SIZE_T size) noexcept {
    if (machine::failsByInjection(machine::FaultPoint::CoTaskMemAlloc)) {
        return nullptr;
    }
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID block) noexcept {
    std::free(block);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) noexcept {
    if (block == nullptr) {
        return CoTaskMemAlloc(size);
    }
    // Handled here because realloc's result for size 0 varies between C libraries.
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

} // namespace win
