// The shell's allocator, as SHGetMalloc hands it out: the COM task allocator
// behind an IMalloc, so that an item identifier list of the shell
// (SHGetSpecialFolderLocation) may be freed through it.
#pragma once

#include "CorvaneExport.h"
#include "platform/com/Unknown.h"

namespace win {

struct IMalloc : IUnknown {
    static constexpr IID kIid = {
        0x00000002, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual void* Alloc(SIZE_T size) noexcept = 0;
    virtual void* Realloc(void* block, SIZE_T size) noexcept = 0;
    // Null is accepted.
    virtual void Free(void* block) noexcept = 0;
    // The task allocator keeps no sizes, so it answers as Windows does for a
    // block it cannot tell: (SIZE_T)-1.
    virtual SIZE_T GetSize(void* block) noexcept = 0;
    // -1: the task allocator cannot tell its blocks from others.
    virtual int DidAlloc(void* block) noexcept = 0;
    virtual void HeapMinimize() noexcept = 0;

protected:
    ~IMalloc() = default;
};

inline constexpr IID IID_IMalloc = IMalloc::kIid;

// *allocator receives the one process-wide allocator with a reference added;
// releasing it never destroys it. E_INVALIDARG for a null argument.
KELVO_API HRESULT SHGetMalloc(IMalloc** allocator) noexcept;

} // namespace win
