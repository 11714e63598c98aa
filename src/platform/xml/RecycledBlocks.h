// A few released blocks of one class's size kept per thread, for objects that
// tree walks make and drop at every step. Under AddressSanitizer every object
// gets memory of its own, so a use after release is still caught.
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_RECYCLE_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_RECYCLE_BLOCKS 0
#endif
#endif
#ifndef CORVANE_RECYCLE_BLOCKS
#define CORVANE_RECYCLE_BLOCKS 1
#endif

namespace win::xml {

template <class Object, std::size_t kKept = 64>
class RecycledBlocks {
public:
    RecycledBlocks() = default;
    RecycledBlocks(const RecycledBlocks&) = delete;
    RecycledBlocks& operator=(const RecycledBlocks&) = delete;
    ~RecycledBlocks() {
        while (count_ > 0) {
            ::operator delete(blocks_[--count_]);
        }
    }

    void* take(std::size_t size) {
#if CORVANE_RECYCLE_BLOCKS
        if (size == sizeof(Object) && count_ > 0) {
            return blocks_[--count_];
        }
#endif
        return ::operator new(size);
    }

    void give(void* block) noexcept {
#if CORVANE_RECYCLE_BLOCKS
        if (count_ < kKept) {
            blocks_[count_++] = block;
            return;
        }
#endif
        ::operator delete(block);
    }

private:
    void* blocks_[kKept];
    std::size_t count_ = 0;
};

} // namespace win::xml
