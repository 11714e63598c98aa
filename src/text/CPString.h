// CPString: the library's text type, UTF-8 held by value in one std::string.
// Texts built from bytes are taken as they are (they may hold malformed UTF-8
// or zero bytes); texts built from UTF-16 or UTF-32 are validated. Positions
// come in three families, each with its own members and marker for "none":
// code-point indexes (SizeCodePoints32, npos), raw-byte indexes (SizeRawBytes32,
// nposRawBytes, members named ...Utf8RawBytes) and code-point iterators
// (utf8::iterator<char*>, the end iterator). Nothing about code points is
// cached: every code-point quantity is computed by decoding from the first byte,
// and members that decode raise the utf8 exceptions on malformed bytes.
//
// Sizes are 32-bit: a text is kept below 0xFFFFFFFF bytes by its callers; the
// size queries return the low 32 bits of the byte count.
#pragma once

#include "CorvaneExport.h"
#include "text/CPStringSizes.h"
#include "text/utf8/Iterator.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace InternalKelvoCP {
template <std::uint32_t N>
class FormatStringBuffer;
} // namespace InternalKelvoCP

class KELVO_API CPString {
public:
    using iterator = utf8::iterator<char*>;

    static constexpr SizeCodePoints32 npos{0xFFFFFFFFu};
    static constexpr SizeRawBytes32 nposRawBytes{0xFFFFFFFFu};

    // Construction from bytes: no validation.
    CPString() noexcept = default;
    CPString(const char* text);                       // up to the first zero byte; not null
    CPString(const char* bytes, std::uint64_t count); // zero bytes included
    CPString(const std::string& bytes);
    CPString(std::string&& bytes) noexcept;
    CPString(std::uint64_t count, char byte);
    explicit CPString(char byte);

    // Construction from code points and UTF-16: validated; malformed input
    // raises the utf8 exceptions and leaves nothing behind.
    explicit CPString(char32_t codePoint);
    CPString(const char16_t* text); // up to the first zero unit; null gives the empty text
    CPString(const std::u16string& text);
    CPString(const char32_t* text); // up to the first zero; null gives the empty text
    CPString(const std::u32string& text);

    CPString(const CPString& other) = default;
    // Leaves other empty.
    CPString(CPString&& other) noexcept;
    ~CPString() = default;

    CPString& operator=(const CPString& other);
    CPString& operator=(CPString&& other) noexcept;
    CPString& operator=(const std::string& bytes);

    void clear() noexcept { bytes_.clear(); }

    // Case-sensitive comparison: byte-wise and unsigned, which is code-point
    // order; when one text is a prefix of the other, the shorter sorts first.
    bool operator==(const CPString& other) const noexcept { return compare(other) == 0; }
    bool operator!=(const CPString& other) const noexcept { return compare(other) != 0; }
    bool operator<(const CPString& other) const noexcept { return compare(other) < 0; }
    bool operator>(const CPString& other) const noexcept { return compare(other) > 0; }
    bool operator<=(const CPString& other) const noexcept { return compare(other) <= 0; }
    bool operator>=(const CPString& other) const noexcept { return compare(other) >= 0; }

    int compare(const CPString& other) const noexcept;
    int compare(const std::string& other) const noexcept;
    int compare(const char* other) const noexcept;
    // The argument is converted to UTF-8 first; malformed input raises.
    int compare(const char16_t* other) const;
    int compare(const std::u16string& other) const;
    int compare(const char32_t* other) const; // null counts as empty
    int compare(const std::u32string& other) const;

    bool isEmpty() const noexcept { return bytes_.empty(); }
    explicit operator bool() const noexcept { return !bytes_.empty(); }
    SizeRawBytes32 sizeOfUtf8Bytes() const noexcept { return sizeOfUtf8RawBytes(); }
    SizeRawBytes32 sizeOfUtf8RawBytes() const noexcept {
        return SizeRawBytes32(static_cast<unsigned int>(bytes_.size()));
    }
    SizeRawBytes32 capacityInUtf8RawBytes() const noexcept {
        return SizeRawBytes32(static_cast<unsigned int>(bytes_.capacity()));
    }
    // FNV-1a over the bytes up to the first zero byte.
    std::uint64_t hash() const noexcept;

    // Raw bytes. The bytes are always followed by a zero byte.
    const char* utf8Bytes() const noexcept { return bytes_.c_str(); }
    const char* utf8RawBytes() const noexcept { return bytes_.c_str(); }
    // For overwriting bytes in place, within the current size.
    char* utf8RawBytesPointerForOverwriting() noexcept { return bytes_.data(); }
    std::string utf8StdString() const { return bytes_; }

    // An index at or past the size throws std::out_of_range.
    char atUtf8RawByte(SizeRawBytes32 index) const;
    char atUtf8RawByte(unsigned int index) const { return atUtf8RawByte(SizeRawBytes32(index)); }
    char at(SizeRawBytes32 index) const { return atUtf8RawByte(index); }
    char operator[](SizeRawBytes32 index) const { return atUtf8RawByte(index); }

    // nposRawBytes for the empty text.
    SizeRawBytes32 beginUtf8RawBytes() const noexcept;
    SizeRawBytes32 endUtf8RawBytes() const noexcept;
    bool isEndUtf8RawBytes(SizeRawBytes32 index) const noexcept;

    void pushBackUtf8RawByte(char byte) { bytes_.push_back(byte); }
    // New bytes are zero bytes.
    void resizeUtf8RawBytes(SizeRawBytes32 size) { bytes_.resize(size.value()); }
    void reserveUtf8RawBytes(SizeRawBytes32 size);
    void reserveUtf8RawBytes(unsigned int size) { reserveUtf8RawBytes(SizeRawBytes32(size)); }
    void shrinkToFit() { bytes_.shrink_to_fit(); }
    // Appends every byte, zero bytes included.
    void pushBackUtf8BytesIntoBuffer(InternalKelvoCP::FormatStringBuffer<1024>& buffer) const;

    // Conversions; malformed UTF-8 raises as utf8::next does.
    operator std::u16string() const;
    operator std::u32string() const;

    // Iterators and code points. An iterator always lies within the text's own
    // bytes (its end included).
    iterator begin() const;
    iterator end() const;
    // npos, or an index equal to the length, gives the end iterator; an index
    // past the length raises utf8::CPExceptionNotEnoughRoom.
    iterator getIterator(SizeCodePoints32 index) const;
    iterator getIterator(unsigned int index) const { return getIterator(SizeCodePoints32(index)); }
    // nposRawBytes or an index at or past the size gives the end iterator;
    // whether the byte starts a sequence is not tested.
    iterator getIteratorFromUtf8RawByteIndex(SizeRawBytes32 index) const;
    // The number of code points before the iterator's position. An iterator over
    // another text raises CPExceptionOutOfRange.
    SizeCodePoints32 getCodePointIndex(const iterator& position) const;
    // An index at or past the length raises utf8::CPExceptionNotEnoughRoom.
    char32_t atCodePoint(SizeCodePoints32 index) const;
    char32_t atCodePoint(unsigned int index) const { return atCodePoint(SizeCodePoints32(index)); }
    char32_t at(SizeCodePoints32 index) const { return atCodePoint(index); }
    char32_t operator[](SizeCodePoints32 index) const { return atCodePoint(index); }

    SizeCodePoints32 lengthInCodePoints() const;
    bool isAsciiOnly() const noexcept;
    // True for the empty text and for a text of white-space bytes only (the
    // space class of the locale in force when the library first needed it).
    bool isEmptyOrOnlyWhitespace() const;

    // Substrings. Code-point members cut between code points and count the whole
    // length first (so any malformed byte raises); raw-byte members cut at the
    // byte positions given, also inside a sequence. Counts past the end clamp.
    CPString left(SizeCodePoints32 count) const;
    CPString leftCodePoints(SizeCodePoints32 count) const { return left(count); }
    CPString leftCodePoints(unsigned int count) const { return left(SizeCodePoints32(count)); }
    CPString right(SizeCodePoints32 count) const;
    CPString rightCodePoints(SizeCodePoints32 count) const { return right(count); }
    CPString rightCodePoints(unsigned int count) const { return right(SizeCodePoints32(count)); }
    CPString left(SizeRawBytes32 count) const;
    CPString leftUtf8RawBytes(SizeRawBytes32 count) const { return left(count); }
    CPString leftUtf8RawBytes(unsigned int count) const { return left(SizeRawBytes32(count)); }
    CPString right(SizeRawBytes32 count) const;
    CPString rightUtf8RawBytes(SizeRawBytes32 count) const { return right(count); }
    CPString rightUtf8RawBytes(unsigned int count) const { return right(SizeRawBytes32(count)); }

    CPString substring(SizeCodePoints32 start, SizeCodePoints32 count) const;
    CPString substring(unsigned int start, SizeCodePoints32 count) const {
        return substring(SizeCodePoints32(start), count);
    }
    CPString substring(SizeCodePoints32 start, unsigned int count) const {
        return substring(start, SizeCodePoints32(count));
    }
    CPString substringByCodePoints(SizeCodePoints32 start, SizeCodePoints32 count) const {
        return substring(start, count);
    }
    CPString substringByCodePoints(unsigned int start, SizeCodePoints32 count) const {
        return substring(SizeCodePoints32(start), count);
    }
    CPString substringByCodePoints(unsigned int start, unsigned int count) const {
        return substring(SizeCodePoints32(start), SizeCodePoints32(count));
    }
    CPString substring(SizeRawBytes32 start, SizeRawBytes32 count) const;
    CPString substring(SizeRawBytes32 start, unsigned int count) const {
        return substring(start, SizeRawBytes32(count));
    }
    CPString substring(unsigned int start, SizeRawBytes32 count) const {
        return substring(SizeRawBytes32(start), count);
    }
    CPString substringByUtf8RawBytes(SizeRawBytes32 start, SizeRawBytes32 count) const {
        return substring(start, count);
    }
    CPString substringByUtf8RawBytes(SizeRawBytes32 start, unsigned int count) const {
        return substring(start, SizeRawBytes32(count));
    }
    CPString substringByUtf8RawBytes(unsigned int start, SizeRawBytes32 count) const {
        return substring(SizeRawBytes32(start), count);
    }
    CPString substringByUtf8RawBytes(unsigned int start, unsigned int count) const {
        return substring(SizeRawBytes32(start), SizeRawBytes32(count));
    }
    // count npos: from the iterator's position to the end.
    CPString substring(const iterator& start, SizeCodePoints32 count) const;

    // Ranges [first, last). By code points, a last before first or past the end
    // raises utf8::CPExceptionNotEnoughRoom; by bytes or iterators, a first after
    // last throws std::length_error.
    CPString substringRange(SizeCodePoints32 first, SizeCodePoints32 last) const;
    CPString substringRange(SizeCodePoints32 first, unsigned int last) const {
        return substringRange(first, SizeCodePoints32(last));
    }
    CPString substringRange(unsigned int first, SizeCodePoints32 last) const {
        return substringRange(SizeCodePoints32(first), last);
    }
    CPString substringRangeByCodePoints(SizeCodePoints32 first, SizeCodePoints32 last) const {
        return substringRange(first, last);
    }
    CPString substringRangeByCodePoints(unsigned int first, SizeCodePoints32 last) const {
        return substringRange(SizeCodePoints32(first), last);
    }
    CPString substringRangeByCodePoints(unsigned int first, unsigned int last) const {
        return substringRange(SizeCodePoints32(first), SizeCodePoints32(last));
    }
    CPString substringRange(SizeRawBytes32 first, SizeRawBytes32 last) const;
    CPString substringRange(SizeRawBytes32 first, unsigned int last) const {
        return substringRange(first, SizeRawBytes32(last));
    }
    CPString substringRange(unsigned int first, SizeRawBytes32 last) const {
        return substringRange(SizeRawBytes32(first), last);
    }
    CPString substringRangeByUtf8RawBytes(SizeRawBytes32 first, SizeRawBytes32 last) const {
        return substringRange(first, last);
    }
    CPString substringRangeByUtf8RawBytes(SizeRawBytes32 first, unsigned int last) const {
        return substringRange(first, SizeRawBytes32(last));
    }
    CPString substringRangeByUtf8RawBytes(unsigned int first, SizeRawBytes32 last) const {
        return substringRange(SizeRawBytes32(first), last);
    }
    CPString substringRangeByUtf8RawBytes(unsigned int first, unsigned int last) const {
        return substringRange(SizeRawBytes32(first), SizeRawBytes32(last));
    }
    CPString substringRange(const iterator& first, const iterator& last) const;

    // "Length=..., begin() ptr=0x..., end() ptr=0x..., string='...'": the byte
    // size, the addresses of the first byte and one past the last, and the text
    // up to its first zero byte.
    std::string getLogInternals() const;
    void logInternals(signed char /*verbosity*/) const noexcept {}

private:
    friend class CPStringPositionsProbe; // the tests of the private conversions

    // Conversions between the position forms. Towards bytes, an index at or past
    // the end maps to the end; towards code points, a byte position at or past
    // the end maps to npos. A code-point walk past the end raises
    // utf8::CPExceptionNotEnoughRoom.
    char* byteIteratorFromStdStringIndex(const std::uint64_t& index) const noexcept;
    char* byteIteratorFromUtf8RawByteIndex(SizeRawBytes32 index) const noexcept;
    char* byteIteratorFromCodePointIndex(SizeCodePoints32 index) const;
    char* byteIteratorFromCodePointIterator(const iterator& position) const noexcept;
    std::string::const_iterator stdStringIteratorFromUtf8RawByteIndex(SizeRawBytes32 index) const;
    std::string::const_iterator stdStringIteratorFromCodePointIndex(SizeCodePoints32 index) const;
    std::string::const_iterator stdStringIteratorFromByteIterator(const char* position) const;
    std::string::const_iterator
    stdStringIteratorFromCodePointIterator(const iterator& position) const;
    std::string::const_iterator
    stdStringIteratorFromStdStringIndex(const std::uint64_t& index) const;
    std::uint64_t stdStringIndexFromByteIterator(const char* position) const noexcept;
    std::uint64_t stdStringIndexFromCodePointIterator(const iterator& position) const noexcept;
    std::uint64_t stdStringIndexFromCodePointIndex(SizeCodePoints32 index,
                                                   SizeCodePoints32 length) const;
    std::uint64_t stdStringIndexFromUtf8RawByteIndex(SizeRawBytes32 index) const noexcept;
    iterator codePointIteratorFromStdStringIndex(const std::uint64_t& index) const;
    iterator codePointIteratorFromByteIteratorNoValidation(char* position) const;
    SizeCodePoints32 codePointIndexFromStdStringIndex(const std::uint64_t& index) const;
    SizeCodePoints32 codePointIndexFromByteIterator(const char* position) const;
    SizeCodePoints32 codePointIndexFromUtf8RawByteIndex(SizeRawBytes32 index) const;
    SizeRawBytes32 utf8RawByteIndexFromStdStringIndex(const std::uint64_t& index) const noexcept;
    SizeRawBytes32 utf8RawByteIndexFromByteIterator(const char* position) const noexcept;
    SizeRawBytes32 utf8RawByteIndexFromCodePointIndex(SizeCodePoints32 index) const;
    SizeRawBytes32 utf8RawByteIndexFromCodePointIndex(SizeCodePoints32 index,
                                                      SizeCodePoints32 length) const;
    bool areFirstNAsciiOnly(SizeRawBytes32 count) const noexcept;
    bool areFirstNAsciiOnly(SizeCodePoints32 count) const noexcept;
    char* beginBytes() const noexcept { return const_cast<char*>(bytes_.data()); }
    char* endBytes() const noexcept { return beginBytes() + bytes_.size(); }

    // The position after k code points from start, each validated.
    char* walkCodePoints(char* start, std::uint32_t count) const;
    // The number of code points from the first byte up to limit.
    std::uint32_t countCodePointsUpTo(const char* limit) const;
    CPString codePointSubstring(std::uint32_t start, std::uint32_t count,
                                std::uint32_t length) const;
    CPString rawByteSubstring(std::uint32_t start, std::uint32_t count) const;
    CPString bytesBetween(const char* first, const char* last) const;
    void requireOwnIterator(const iterator& position) const;

    std::string bytes_;
};

// Writes the bytes up to the first zero byte.
KELVO_API std::ostream& operator<<(std::ostream& out, const CPString& text);
