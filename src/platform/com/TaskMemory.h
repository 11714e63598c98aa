// The COM task allocator: the memory that one party allocates and another
// frees, such as the path SHGetKnownFolderPath answers or an item identifier
// list. Blocks are aligned for any type, as malloc's are.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

// A block of size bytes (a size of 0 still gives a block of its own); null
// when memory runs out.
KELVO_API LPVOID CoTaskMemAlloc(SIZE_T size) noexcept;
// Null is accepted and does nothing.
KELVO_API void CoTaskMemFree(LPVOID block) noexcept;
// A null block allocates; a size of 0 frees the block and answers null; null
// when memory runs out (the block then stays as it was).
KELVO_API LPVOID CoTaskMemRealloc(LPVOID block, SIZE_T size) noexcept;

} // namespace win
