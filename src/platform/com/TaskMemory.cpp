#include "platform/com/TaskMemory.h"

#include <cstdlib>

namespace win {

LPVOID CoTaskMemAlloc(SIZE_T size) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID block) noexcept {
    std::free(block);
}

LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) noexcept {
    if (block == nullptr) {
        return CoTaskMemAlloc(size);
    }
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, size);
}

} // namespace win
