// The text destination of the format engine. Up to N - 2 bytes stay in an
// array inside the object, so that a typical message costs no heap storage
// while it is built; a longer text moves once to a heap string and stays there.
//
// Besides append, the buffer lends out write space so that the C runtime or a
// code-page conversion can write straight into it:
//   char* p = buffer.getWriteSpace(wanted);
//   std::uint32_t room = buffer.getWriteSpaceSize(); // terminating NUL included
//   ... write at most room bytes at p ...
//   buffer.commitWriteSpace(written);                // NUL excluded
// A second getWriteSpace before the commit replaces the first; bytes of a
// write space that is never committed are never part of the text.
#pragma once

#include "CorvaneExport.h"
#include "text/format/IFormatStringStreamDestination.h"
#include "text/format/XOptional.h"

#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace InternalKelvoCP {

template <std::uint32_t N>
class KELVO_API FormatStringBuffer final : public IFormatStringStreamDestination {
public:
    FormatStringBuffer() noexcept;
    // Takes the source's text in either state; the source is left empty.
    FormatStringBuffer(FormatStringBuffer&& other) noexcept;
    FormatStringBuffer(const FormatStringBuffer&) = delete;
    FormatStringBuffer& operator=(const FormatStringBuffer&) = delete;
    FormatStringBuffer& operator=(FormatStringBuffer&&) = delete;
    ~FormatStringBuffer() override;

    // Throws std::bad_alloc, or std::length_error when the text would pass
    // 4 GiB; the text written before stays as it was.
    // A text that fits the inline array is copied here, without a call.
    void append(const char* bytes, std::uint32_t count) {
        if (count == 0) {
            return;
        }
        if (!isDynamic() && fitsInline(count)) {
            copyInline(inline_ + used_, bytes, count);
            used_ += count;
            inline_[used_] = '\0';
            return;
        }
        appendSlowly(bytes, count);
    }
    // Room for count bytes and the NUL after the inline text, or null once
    // the text is on the heap or would not fit; commitInline then declares
    // the bytes written there. A number is rendered in place this way.
    char* inlineSpace(std::uint32_t count) noexcept {
        return !isDynamic() && fitsInline(count) ? inline_ + used_ : nullptr;
    }
    void commitInline(std::uint32_t count) noexcept {
        used_ += count;
        inline_[used_] = '\0';
    }
    void append(const std::string& text);

    // Moves the text from the inline array to the heap string (once).
    void switchToDynamicString();

    // Makes room for a write of about wanted bytes after the text and returns
    // where the write begins.
    char* getWriteSpace(std::uint32_t wanted);
    // Bytes that may be written at the pointer getWriteSpace returned, the
    // terminating NUL included.
    std::uint32_t getWriteSpaceSize() const noexcept;
    // Declares that written bytes (NUL excluded) were put at the write space.
    // A count beyond the write space is cut to it.
    void commitWriteSpace(std::uint32_t written);

    std::streambuf* getStreamBuffer() override;
    void flushStreamBuffer() override;

    // The finished text: every used byte, NUL bytes included.
    std::string_view getText() const noexcept;
    // The finished text as a string of its own, the buffer left empty: a heap
    // string is handed over whole, without a copy; inline text is copied.
    std::string takeText();
    std::uint32_t getUsedCount() const noexcept { return used_; }
    bool isDynamic() const noexcept { return currentHeapString_ != nullptr; }

private:
    // Inline text always leaves room for its NUL; "N - used > count + 1" keeps
    // an append at N - 2 bytes or below. Computed in 64 bits so that no count
    // wraps.
    bool fitsInline(std::uint64_t count) const noexcept {
        return static_cast<std::uint64_t>(N - used_) > count + 1;
    }
    // The literal runs between conversions are short: up to 16 bytes are
    // copied by two overlapping moves rather than a call.
    static void copyInline(char* to, const char* from, std::uint32_t count) noexcept {
        if (count > 16) {
            std::memcpy(to, from, count);
        } else if (count >= 8) {
            copyTwoOverlapping<8>(to, from, count);
        } else if (count >= 4) {
            copyTwoOverlapping<4>(to, from, count);
        } else {
            to[0] = from[0];
            to[count / 2] = from[count / 2];
            to[count - 1] = from[count - 1];
        }
    }
    template <std::uint32_t Width>
    static void copyTwoOverlapping(char* to, const char* from, std::uint32_t count) noexcept {
        char head[Width];
        char tail[Width];
        std::memcpy(head, from, Width);
        std::memcpy(tail, from + count - Width, Width);
        std::memcpy(to, head, Width);
        std::memcpy(to + count - Width, tail, Width);
    }
    void appendSlowly(const char* bytes, std::uint32_t count);
    void appendToHeapString(const char* bytes, std::uint32_t count);
    std::uint32_t checkedNewUsedCount(std::uint64_t count) const;

    char inline_[N];
    XOptional<std::string> heapText_;
    std::string* currentHeapString_ = nullptr;
    std::uint32_t used_ = 0;
    std::unique_ptr<std::stringbuf> streamBuffer_;
};

extern template class FormatStringBuffer<1024>;

} // namespace InternalKelvoCP
