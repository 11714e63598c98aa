// CPStringFamilies: the one implementation behind each family of CPString
// members that differ only in how a position is given. Every search and edit
// runs on byte positions of the text; a position flavour (code-point index,
// iterator, raw-byte index) is a policy that turns its start into a byte
// position and the byte position found back into its own kind:
//
//   flavour      forward start s        backward limit q            result of byte p
//   CodePoints   walk c code points     none for 0, else the first  count up to p;
//                (npos: the end)        byte of code point c        p at the end: npos
//   Iterators    the iterator's byte    the iterator's byte         iterator at p
//                                                                   (the end iterator)
//   RawBytes     b (npos or past the    none for 0, else b          p, or nposRawBytes
//                end: nothing)
//
// A code-point start other than 0 and npos is measured against the length of
// the whole text, which is counted first, so malformed UTF-8 after the start
// raises too. A limit of kNoPosition means the whole text; a start of
// kNoPosition finds nothing.
#pragma once

#include "platform/text/ByteSearch.h"
#include "text/CPString.h"
#include "text/utf8/Checked.h"

#include <bitset>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

class CPStringFamilies {
public:
    static constexpr std::uint64_t kNoPosition = std::string_view::npos;

    static std::string_view bytesOf(const CPString& text) noexcept { return text.bytes_; }

    // The byte offset of code point start, or the size when start is at or past
    // the length; the whole text is counted (and validated) first.
    static std::uint64_t codePointOffset(const CPString& text, SizeCodePoints32 start);

    struct CodePoints {
        using Position = SizeCodePoints32;
        using Start = SizeCodePoints32;
        static std::uint64_t forwardStart(const CPString& text, SizeCodePoints32 start);
        static std::optional<std::uint64_t> backwardLimit(const CPString& text,
                                                          SizeCodePoints32 start);
        // Position 0 is index 0 also in the empty text.
        static SizeCodePoints32 result(const CPString& text, std::uint64_t position) {
            return position == 0 ? SizeCodePoints32(0)
                                 : text.codePointIndexFromStdStringIndex(position);
        }
        static SizeCodePoints32 wholeTextForward(const CPString&) noexcept {
            return SizeCodePoints32(0);
        }
        static SizeCodePoints32 wholeTextBackward(const CPString&) noexcept {
            return CPString::npos;
        }
    };

    struct Iterators {
        using Position = CPString::iterator;
        using Start = const CPString::iterator&;
        static std::uint64_t forwardStart(const CPString& text, const CPString::iterator& start) {
            return ownBytePosition(text, start);
        }
        static std::optional<std::uint64_t> backwardLimit(const CPString& text,
                                                          const CPString::iterator& start) {
            return ownBytePosition(text, start);
        }
        static CPString::iterator result(const CPString& text, std::uint64_t position) {
            return text.codePointIteratorFromStdStringIndex(position);
        }
        static CPString::iterator wholeTextForward(const CPString& text) { return text.begin(); }
        static CPString::iterator wholeTextBackward(const CPString& text) { return text.end(); }
    };

    struct RawBytes {
        using Position = SizeRawBytes32;
        using Start = SizeRawBytes32;
        static std::uint64_t forwardStart(const CPString& text, SizeRawBytes32 start) noexcept {
            return text.stdStringIndexFromUtf8RawByteIndex(start);
        }
        static std::optional<std::uint64_t> backwardLimit(const CPString& text,
                                                          SizeRawBytes32 start) noexcept;
        static SizeRawBytes32 result(const CPString& text, std::uint64_t position) noexcept {
            return text.utf8RawByteIndexFromStdStringIndex(position);
        }
        static SizeRawBytes32 wholeTextForward(const CPString&) noexcept {
            return SizeRawBytes32(0);
        }
        static SizeRawBytes32 wholeTextBackward(const CPString&) noexcept {
            return CPString::nposRawBytes;
        }
    };

    // The first p >= start at which needle occurs; start for an empty needle
    // when start <= the size; kNoPosition for none.
    static std::uint64_t findBytes(std::string_view text, std::string_view needle,
                                   std::uint64_t start) noexcept {
        return win::ByteSearch::find(text, needle, start);
    }

    // The smallest p >= the start at which needle occurs.
    template <class Flavour>
    static typename Flavour::Position forward(const CPString& text, std::string_view needle,
                                              const typename Flavour::Position& start) {
        const std::uint64_t from = Flavour::forwardStart(text, start);
        return Flavour::result(text, findBytes(bytesOf(text), needle, from));
    }

    // The largest p <= the limit at which needle occurs.
    template <class Flavour>
    static typename Flavour::Position backward(const CPString& text, std::string_view needle,
                                               const typename Flavour::Position& start) {
        const std::optional<std::uint64_t> limit = Flavour::backwardLimit(text, start);
        return Flavour::result(text, limit ? bytesOf(text).rfind(needle, *limit) : kNoPosition);
    }

    // A set of code points: ASCII sets are searched on the bytes, others on
    // UTF-32 copies. matchMembers selects findFirstOf (true) or findFirstNotOf.
    class CodePointSet {
    public:
        static CodePointSet ofText(std::string_view set, bool matchMembers);
        static CodePointSet ofCodePoint(char32_t member, bool matchMembers);
        static CodePointSet ofBytes(std::string_view set, bool matchMembers);

        bool isAscii() const noexcept { return ascii_; }
        // The first byte from start that matches; kNoPosition for none.
        std::uint64_t firstByte(std::string_view text, std::uint64_t start) const noexcept;
        // The first code point from start that matches; kNoPosition for none.
        std::uint64_t firstCodePoint(const std::u32string& text, std::uint64_t start) const;

    private:
        bool matches(unsigned char byte) const noexcept { return bytes_[byte] == matchMembers_; }

        bool ascii_ = true;
        bool matchMembers_ = true;
        std::bitset<256> bytes_;
        std::u32string codePoints_;
    };

    static SizeCodePoints32 firstInSet(const CPString& text, const CodePointSet& set,
                                       SizeCodePoints32 start);
    static SizeRawBytes32 firstInSet(const CPString& text, const CodePointSet& set,
                                     SizeRawBytes32 start);
    static CPString::iterator firstInSet(const CPString& text, const CodePointSet& set,
                                         const CPString::iterator& start) {
        return text.getIterator(firstInSet(text, set, text.getCodePointIndex(start)));
    }
    // Byte sets (the ...UsingAsciiCharacterSet members).
    static SizeRawBytes32 firstInByteSet(const CPString& text, const CodePointSet& set,
                                         SizeRawBytes32 start) noexcept;
    static CPString::iterator firstInByteSet(const CPString& text, const CodePointSet& set,
                                             const CPString::iterator& start);

    // Start bytes of the replacing members; nothing means the text stays.
    static std::optional<std::uint64_t> editStart(const CPString& text, SizeCodePoints32 start);
    static std::optional<std::uint64_t> editStart(const CPString& text,
                                                  const CPString::iterator& start) {
        return ownBytePosition(text, start);
    }
    static std::optional<std::uint64_t> editStart(const CPString& text,
                                                  SizeRawBytes32 start) noexcept;

    // replaceWorker from the start byte, when there is one.
    static CPString& replaceFrom(CPString& text, std::string_view search,
                                 std::string_view replacement, std::optional<std::uint64_t> start) {
        if (start) {
            text.replaceWorker(search.data(), search.size(), replacement.data(), replacement.size(),
                               *start);
        }
        return text;
    }

    // The iterator's byte position; an iterator over another text raises
    // CPExceptionOutOfRange.
    static std::uint64_t ownBytePosition(const CPString& text, const CPString::iterator& position);
};
