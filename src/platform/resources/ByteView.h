// A bounded little-endian view of bytes for the resource readers: every read
// says whether it fitted, so a reader of outside input never reads past the
// bytes it was given, whatever offsets and counts the input holds.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>

namespace win {

class ByteView {
public:
    ByteView() noexcept = default;
    ByteView(const BYTE* data, std::size_t size) noexcept : data_(data), size_(size) {}

    const BYTE* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }

    // Whether count bytes from offset lie inside the view (overflow-safe).
    bool holds(std::size_t offset, std::size_t count) const noexcept {
        return offset <= size_ && count <= size_ - offset;
    }
    bool word(std::size_t offset, WORD& value) const noexcept {
        if (!holds(offset, 2)) {
            return false;
        }
        value = static_cast<WORD>(data_[offset] | (data_[offset + 1] << 8));
        return true;
    }
    bool dword(std::size_t offset, DWORD& value) const noexcept {
        if (!holds(offset, 4)) {
            return false;
        }
        value = static_cast<DWORD>(data_[offset]) | (static_cast<DWORD>(data_[offset + 1]) << 8) |
                (static_cast<DWORD>(data_[offset + 2]) << 16) |
                (static_cast<DWORD>(data_[offset + 3]) << 24);
        return true;
    }
    // The part of the view from offset on, count bytes long (empty when it does
    // not fit).
    ByteView slice(std::size_t offset, std::size_t count) const noexcept {
        return holds(offset, count) ? ByteView(data_ + offset, count) : ByteView();
    }

private:
    const BYTE* data_ = nullptr;
    std::size_t size_ = 0;
};

// Rounds up to the next multiple of four, as every resource structure is
// aligned; false when that would overflow.
inline bool alignToDword(std::size_t offset, std::size_t& aligned) noexcept {
    if (offset > static_cast<std::size_t>(-1) - 3) {
        return false;
    }
    aligned = (offset + 3) & ~static_cast<std::size_t>(3);
    return true;
}

} // namespace win
