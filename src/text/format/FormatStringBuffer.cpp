#include "text/format/FormatStringBuffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace InternalKelvoCP {

namespace {
constexpr std::uint64_t kMaximumTextLength = std::numeric_limits<std::uint32_t>::max();
// Extra room a growing write space gets beyond what was asked for.
constexpr std::uint32_t kWriteSpaceSlack = 64;
} // namespace

template <std::uint32_t N>
FormatStringBuffer<N>::FormatStringBuffer() noexcept {
    inline_[0] = '\0';
}

template <std::uint32_t N>
FormatStringBuffer<N>::FormatStringBuffer(FormatStringBuffer&& other) noexcept
    : used_(other.used_), streamBuffer_(std::move(other.streamBuffer_)) {
    std::memcpy(inline_, other.inline_, N);
    heapText_.swap(other.heapText_);
    currentHeapString_ = heapText_.isPresent() ? &heapText_.getValue() : nullptr;
    // The source is only destroyed, but it must still read as a sound, empty text.
    other.currentHeapString_ = nullptr;
    other.used_ = 0;
    other.inline_[0] = '\0';
}

template <std::uint32_t N>
FormatStringBuffer<N>::~FormatStringBuffer() {
    streamBuffer_.reset();
    heapText_.reset();
}

template <std::uint32_t N>
std::uint32_t FormatStringBuffer<N>::checkedNewUsedCount(std::uint64_t count) const {
    if (used_ + count > kMaximumTextLength) {
        throw std::length_error("FormatStringBuffer: text longer than 4 GiB");
    }
    return static_cast<std::uint32_t>(used_ + count);
}

template <std::uint32_t N>
void FormatStringBuffer<N>::appendSlowly(const char* bytes, std::uint32_t count) {
    if (count == 0) {
        return;
    }
    if (!isDynamic()) {
        if (fitsInline(count)) {
            std::memcpy(inline_ + used_, bytes, count);
            used_ += count;
            inline_[used_] = '\0';
            return;
        }
        switchToDynamicString();
    }
    appendToHeapString(bytes, count);
}

template <std::uint32_t N>
void FormatStringBuffer<N>::append(const std::string& text) {
    if (text.size() > kMaximumTextLength) {
        throw std::length_error("FormatStringBuffer: text longer than 4 GiB");
    }
    append(text.data(), static_cast<std::uint32_t>(text.size()));
}

// A write space that was handed out and never committed leaves the heap string
// longer than the text; cutting back first keeps new text right after the old.
template <std::uint32_t N>
void FormatStringBuffer<N>::appendToHeapString(const char* bytes, std::uint32_t count) {
    const std::uint32_t newUsed = checkedNewUsedCount(count);
    currentHeapString_->resize(used_);
    currentHeapString_->append(bytes, count);
    used_ = newUsed;
}

// Moves exactly the used bytes, NUL bytes among them included, so the heap
// string's length and the used count agree from the first moment.
template <std::uint32_t N>
void FormatStringBuffer<N>::switchToDynamicString() {
    if (isDynamic()) {
        return;
    }
    XOptional<std::string> movedText(std::string(inline_, used_));
    heapText_.swap(movedText);
    currentHeapString_ = &heapText_.getValue();
}

template <std::uint32_t N>
char* FormatStringBuffer<N>::getWriteSpace(std::uint32_t wanted) {
    if (!isDynamic()) {
        if (fitsInline(wanted)) {
            return inline_ + used_;
        }
        switchToDynamicString();
    }
    std::string& heap = *currentHeapString_;
    if (heap.capacity() - used_ >= wanted) {
        heap.resize(heap.capacity());
    } else {
        heap.resize(static_cast<std::size_t>(used_) + wanted + std::min(wanted, kWriteSpaceSlack));
    }
    return heap.data() + used_;
}

template <std::uint32_t N>
std::uint32_t FormatStringBuffer<N>::getWriteSpaceSize() const noexcept {
    if (!isDynamic()) {
        return N - used_;
    }
    const std::uint64_t room = currentHeapString_->size() - used_;
    return static_cast<std::uint32_t>(std::min(room, kMaximumTextLength - used_));
}

template <std::uint32_t N>
void FormatStringBuffer<N>::commitWriteSpace(std::uint32_t written) {
    if (!isDynamic()) {
        written = std::min(written, N - 1 - used_);
        used_ += written;
        inline_[used_] = '\0';
        return;
    }
    written = std::min(written, getWriteSpaceSize());
    used_ += written;
    currentHeapString_->resize(used_);
}

template <std::uint32_t N>
std::streambuf* FormatStringBuffer<N>::getStreamBuffer() {
    if (!streamBuffer_) {
        streamBuffer_ = std::make_unique<std::stringbuf>(std::ios_base::in | std::ios_base::out);
    }
    return streamBuffer_.get();
}

template <std::uint32_t N>
void FormatStringBuffer<N>::flushStreamBuffer() {
    if (!streamBuffer_) {
        return;
    }
    const std::string streamed = streamBuffer_->str();
    streamBuffer_->str("");
    append(streamed);
}

template <std::uint32_t N>
std::string_view FormatStringBuffer<N>::getText() const noexcept {
    if (isDynamic()) {
        return std::string_view(currentHeapString_->data(), used_);
    }
    return std::string_view(inline_, used_);
}

// A write space handed out and never committed leaves the heap string longer
// than the text; the cut drops it.
template <std::uint32_t N>
std::string FormatStringBuffer<N>::takeText() {
    if (!isDynamic()) {
        std::string text(inline_, used_);
        used_ = 0;
        inline_[0] = '\0';
        return text;
    }
    std::string text = std::move(*currentHeapString_);
    text.resize(used_);
    currentHeapString_ = nullptr;
    heapText_.reset();
    used_ = 0;
    inline_[0] = '\0';
    return text;
}

template class FormatStringBuffer<1024>;

} // namespace InternalKelvoCP
