// Lays out a spooler answer block: the fixed records first, then the texts,
// device modes and descriptors they point to, each at an 8-byte boundary so
// that the caller reads them in place. Run once without a buffer to measure
// (the pointers handed out are then null) and once with one of that size.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace win::spooler {

class PrinterInfoPacker {
public:
    PrinterInfoPacker(BYTE* buffer, std::size_t recordBytes) noexcept
        : buffer_(buffer), used_(recordBytes) {}

    // The placed copy of size bytes, or null when measuring.
    BYTE* place(const void* bytes, std::size_t size) noexcept {
        used_ = (used_ + 7) & ~std::size_t{7};
        BYTE* placed = buffer_ == nullptr ? nullptr : buffer_ + used_;
        if (placed != nullptr && size != 0) {
            std::memcpy(placed, bytes, size);
        }
        used_ += size;
        return placed;
    }
    LPWSTR text(const std::u16string& text) noexcept {
        return reinterpret_cast<LPWSTR>(place(text.c_str(), (text.size() + 1) * sizeof(WCHAR)));
    }
    BYTE* bytes(const std::vector<BYTE>& bytes) noexcept {
        return bytes.empty() ? nullptr : place(bytes.data(), bytes.size());
    }

    std::size_t used() const noexcept { return used_; }

private:
    BYTE* buffer_;
    std::size_t used_;
};

} // namespace win::spooler
