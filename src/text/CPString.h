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
// Sizes are 32-bit: a text holds at most kMaximumBytes (0xFFFFFFFE) bytes,
// since 0xFFFFFFFF is nposRawBytes. Every constructor refuses a longer text
// (4 GiB or more, or exactly 0xFFFFFFFF bytes) with CPExceptionOutOfRange
// before it reads or allocates anything for it, rather than let the 32-bit
// sizes wrap. Editing and joining are kept below the limit by their callers.
#pragma once

#include "CorvaneExport.h"
#include "text/CPStringSizes.h"
#include "text/utf8/Iterator.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace InternalKelvoCP {
template <std::uint32_t N>
class FormatStringBuffer;
} // namespace InternalKelvoCP

class KELVO_API CPString {
public:
    using iterator = utf8::iterator<char*>;

    static constexpr SizeCodePoints32 npos{0xFFFFFFFFu};
    static constexpr SizeRawBytes32 nposRawBytes{0xFFFFFFFFu};

    static constexpr std::uint64_t kMaximumBytes = 0xFFFFFFFEu;

    // Construction from bytes: no validation.
    CPString() noexcept = default;
    CPString(const char* text);                       // up to the first zero byte; not null
    CPString(const char* bytes, std::uint64_t count); // zero bytes included
    CPString(const std::string& bytes);
    CPString(std::string&& bytes);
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
    int compare(const char* other) const noexcept; // null counts as empty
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
    std::string utf8StdString() const& { return bytes_; }
    // A temporary hands its bytes over instead of copying them (a formatted
    // message becomes an exception's message this way).
    std::string utf8StdString() && { return std::move(bytes_); }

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
    // space class of the locale copied when the library was loaded).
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

    // count when it is at most kMaximumBytes; otherwise raises
    // CPExceptionOutOfRange naming the constructor.
    static std::uint64_t checkedByteCount(std::uint64_t count);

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

    // Comparison without case and search.
    //
    // Case is folded with the C runtime's toupper in the process's C locale.
    // The byte rule puts the shorter text first whatever its content; texts of
    // equal length compare their folded bytes as signed values, so in the "C"
    // locale a byte of 0x80 or above sorts before every ASCII byte. The
    // code-point rule compares the folded code points lexicographically (values
    // above U+00FF unchanged). Results are -1, 0 or 1.
    //
    // Searches come in three flavours: code-point indexes (npos when nothing
    // is found), iterators (the end iterator) and raw-byte indexes
    // (nposRawBytes). A char needle is one byte; a char32_t needle is its UTF-8
    // encoding, and one that is no code point raises
    // utf8::CPExceptionInvalidCodePoint before the search. A start before, at or
    // past the end never raises; an iterator over another text raises
    // CPExceptionOutOfRange. Malformed UTF-8 raises where code-point positions
    // are converted; a code-point start other than 0 and npos is measured
    // against the length of the whole text, so it raises for malformed bytes
    // after it too. A null char const* counts as the empty text.
public:
    int compareNoCase(const CPString& other) const noexcept; // byte rule
    int compareNoCase(const char* other) const noexcept;     // byte rule
    // Code-point rule; the argument is converted with validation.
    int compareNoCase(const char16_t* other) const;
    int compareNoCase(const std::u16string& other) const;
    // Code-point rule; the argument's values are taken as they are (the pointer
    // form up to its zero; null counts as empty).
    int compareNoCase(const char32_t* other) const;
    int compareNoCase(const std::u32string& other) const;
    // The byte rule; arguments in other encodings are converted to UTF-8 first.
    int compareNoCaseUsingAsciiCharacterSet(const CPString& other) const noexcept;
    int compareNoCaseUsingAsciiCharacterSet(const char* other) const noexcept;
    int compareNoCaseUsingAsciiCharacterSet(const char16_t* other) const;
    int compareNoCaseUsingAsciiCharacterSet(const std::u16string& other) const;
    int compareNoCaseUsingAsciiCharacterSet(const char32_t* other) const;
    int compareNoCaseUsingAsciiCharacterSet(const std::u32string& other) const;

    bool startsWith(char byte) const noexcept;
    bool startsWith(char32_t codePoint) const; // decodes the first code point
    bool startsWith(const char* prefix) const noexcept;
    bool startsWith(const CPString& prefix) const noexcept;
    bool endsWith(char byte) const noexcept;
    bool endsWith(char32_t codePoint) const; // decodes the last code point
    bool contains(char byte) const noexcept;
    bool contains(char32_t codePoint) const; // the empty text answers false unencoded
    bool contains(const char* text) const noexcept;
    bool contains(const CPString& text) const noexcept;

    // Forward search from the start (the whole text without one).
    SizeCodePoints32 find(const char* needle) const;
    SizeCodePoints32 find(const char* needle, SizeCodePoints32 start) const;
    SizeCodePoints32 find(const CPString& needle) const;
    SizeCodePoints32 find(const CPString& needle, SizeCodePoints32 start) const;
    SizeCodePoints32 find(char32_t needle) const;
    SizeCodePoints32 find(char32_t needle, SizeCodePoints32 start) const;
    SizeCodePoints32 find(char needle) const;
    SizeCodePoints32 find(char needle, SizeCodePoints32 start) const;
    iterator findIterator(const char* needle) const;
    iterator findIterator(const char* needle, const iterator& start) const;
    iterator findIterator(const CPString& needle) const;
    iterator findIterator(const CPString& needle, const iterator& start) const;
    iterator findIterator(char32_t needle) const;
    iterator findIterator(char32_t needle, const iterator& start) const;
    iterator findIterator(char needle) const;
    iterator findIterator(char needle, const iterator& start) const;
    SizeRawBytes32 findUtf8RawBytes(const char* needle) const;
    SizeRawBytes32 findUtf8RawBytes(const char* needle, SizeRawBytes32 start) const;
    SizeRawBytes32 findUtf8RawBytes(const CPString& needle) const;
    SizeRawBytes32 findUtf8RawBytes(const CPString& needle, SizeRawBytes32 start) const;
    SizeRawBytes32 findUtf8RawBytes(char32_t needle) const;
    SizeRawBytes32 findUtf8RawBytes(char32_t needle, SizeRawBytes32 start) const;
    SizeRawBytes32 findUtf8RawBytes(char needle) const;
    SizeRawBytes32 findUtf8RawBytes(char needle, SizeRawBytes32 start) const;

    // Backward search: the last match that begins at or before the start (at
    // code point start or before it; start 0 finds nothing, except through an
    // iterator at the first byte). Without a start, the whole text.
    SizeCodePoints32 reverseFind(const char* needle) const;
    SizeCodePoints32 reverseFind(const char* needle, SizeCodePoints32 start) const;
    SizeCodePoints32 reverseFind(const CPString& needle) const;
    SizeCodePoints32 reverseFind(const CPString& needle, SizeCodePoints32 start) const;
    SizeCodePoints32 reverseFind(char32_t needle) const;
    SizeCodePoints32 reverseFind(char32_t needle, SizeCodePoints32 start) const;
    SizeCodePoints32 reverseFind(char needle) const;
    SizeCodePoints32 reverseFind(char needle, SizeCodePoints32 start) const;
    iterator reverseFindIterator(const char* needle) const;
    iterator reverseFindIterator(const char* needle, const iterator& start) const;
    iterator reverseFindIterator(const CPString& needle) const;
    iterator reverseFindIterator(const CPString& needle, const iterator& start) const;
    iterator reverseFindIterator(char32_t needle) const;
    iterator reverseFindIterator(char32_t needle, const iterator& start) const;
    iterator reverseFindIterator(char needle) const;
    iterator reverseFindIterator(char needle, const iterator& start) const;
    SizeRawBytes32 reverseFindUtf8RawBytes(const char* needle) const;
    SizeRawBytes32 reverseFindUtf8RawBytes(const char* needle, SizeRawBytes32 start) const;
    SizeRawBytes32 reverseFindUtf8RawBytes(const CPString& needle) const;
    SizeRawBytes32 reverseFindUtf8RawBytes(const CPString& needle, SizeRawBytes32 start) const;
    SizeRawBytes32 reverseFindUtf8RawBytes(char32_t needle) const;
    SizeRawBytes32 reverseFindUtf8RawBytes(char32_t needle, SizeRawBytes32 start) const;
    SizeRawBytes32 reverseFindUtf8RawBytes(char needle) const;
    SizeRawBytes32 reverseFindUtf8RawBytes(char needle, SizeRawBytes32 start) const;

    // Set search. The set is a UTF-8 text whose code points are its members;
    // a set with a non-ASCII member is searched on UTF-32 copies (validated).
    // The ...UsingAsciiCharacterSet members take every byte of the set as a
    // member and test the text byte by byte.
    SizeCodePoints32 findFirstOf(const char* set) const;
    SizeCodePoints32 findFirstOf(const char* set, SizeCodePoints32 start) const;
    SizeCodePoints32 findFirstOf(const CPString& set) const;
    SizeCodePoints32 findFirstOf(const CPString& set, SizeCodePoints32 start) const;
    iterator findFirstOfIterator(const char* set) const;
    iterator findFirstOfIterator(const char* set, const iterator& start) const;
    iterator findFirstOfIterator(const CPString& set) const;
    iterator findFirstOfIterator(const CPString& set, const iterator& start) const;
    SizeRawBytes32 findFirstOfUtf8RawBytes(const char* set) const;
    SizeRawBytes32 findFirstOfUtf8RawBytes(const char* set, SizeRawBytes32 start) const;
    SizeRawBytes32 findFirstOfUtf8RawBytes(const CPString& set) const;
    SizeRawBytes32 findFirstOfUtf8RawBytes(const CPString& set, SizeRawBytes32 start) const;
    iterator findFirstOfIteratorUsingAsciiCharacterSet(const CPString& set) const;
    iterator findFirstOfIteratorUsingAsciiCharacterSet(const CPString& set,
                                                       const iterator& start) const;
    SizeRawBytes32 findFirstOfUtf8RawBytesUsingAsciiCharacterSet(const char* set) const;
    SizeRawBytes32 findFirstOfUtf8RawBytesUsingAsciiCharacterSet(const char* set,
                                                                 SizeRawBytes32 start) const;
    SizeRawBytes32 findFirstOfUtf8RawBytesUsingAsciiCharacterSet(const CPString& set) const;
    SizeRawBytes32 findFirstOfUtf8RawBytesUsingAsciiCharacterSet(const CPString& set,
                                                                 SizeRawBytes32 start) const;
    // The single char32_t of findFirstNotOf is not encoded, so any value may
    // be given.
    SizeCodePoints32 findFirstNotOf(const char* set) const;
    SizeCodePoints32 findFirstNotOf(const char* set, SizeCodePoints32 start) const;
    SizeCodePoints32 findFirstNotOf(const CPString& set) const;
    SizeCodePoints32 findFirstNotOf(const CPString& set, SizeCodePoints32 start) const;
    SizeCodePoints32 findFirstNotOf(char32_t member) const;
    SizeCodePoints32 findFirstNotOf(char32_t member, SizeCodePoints32 start) const;
    iterator findFirstNotOfIterator(const char* set) const;
    iterator findFirstNotOfIterator(const char* set, const iterator& start) const;
    iterator findFirstNotOfIterator(const CPString& set) const;
    iterator findFirstNotOfIterator(const CPString& set, const iterator& start) const;
    iterator findFirstNotOfIterator(char32_t member) const;
    iterator findFirstNotOfIterator(char32_t member, const iterator& start) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytes(const char* set) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytes(const char* set, SizeRawBytes32 start) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytes(const CPString& set) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytes(const CPString& set, SizeRawBytes32 start) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytes(char32_t member) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytes(char32_t member, SizeRawBytes32 start) const;
    iterator findFirstNotOfIteratorUsingAsciiCharacterSet(const CPString& set) const;
    iterator findFirstNotOfIteratorUsingAsciiCharacterSet(const CPString& set,
                                                          const iterator& start) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet(const char* set) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet(const char* set,
                                                                    SizeRawBytes32 start) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet(const CPString& set) const;
    SizeRawBytes32 findFirstNotOfUtf8RawBytesUsingAsciiCharacterSet(const CPString& set,
                                                                    SizeRawBytes32 start) const;

private:
    friend class CPStringFamilies; // the shared implementation of the member families

    // The byte rule (a with its length against b with its length).
    static int compareNoCaseHelper(const char* a, std::uint64_t aLength, const char* b,
                                   std::uint64_t bLength) noexcept;
    static int compareNoCaseUsingAsciiCharacterSetHelper(const char* a, std::uint64_t aLength,
                                                         const char* b,
                                                         std::uint64_t bLength) noexcept;
    // The folded comparison of two texts of equal length.
    static int compareNoCaseSameLengthAsciiStrings(const char* a, const char* b,
                                                   std::uint64_t length) noexcept;
    static int compareNoCaseSameLengthChar32Strings(const char32_t* a, const char32_t* b,
                                                    std::uint64_t length) noexcept;
    // {true, the folded comparison} when both texts are entirely ASCII, where
    // the byte and code-point rules agree; {false, 0} otherwise.
    static std::pair<bool, int>
    compareNoCaseSameLengthStringsIfEntirelyAscii(const char* a, const char* b,
                                                  std::uint64_t length) noexcept;

    // Editing.
    //
    // Positions are code-point indexes, iterators or raw-byte indexes; npos
    // given as a count means up to the end, npos or nposRawBytes given as an
    // insert position means the end. Bad code-point and raw-byte positions raise
    // CPExceptionOutOfRange; stepping past the end with utf8::next raises
    // utf8::CPExceptionNotEnoughRoom; an iterator over another text raises
    // CPExceptionOutOfRange. Except for case changing, every failure is raised
    // before the text changes. Inserted and replacing bytes are taken as they
    // are: a raw-byte position or a char may split a character.
public:
    // Cuts at code point count, or appends zero bytes up to it.
    void resize(SizeCodePoints32 count);
    void resizeByCodePoints(SizeCodePoints32 count) { resize(count); }
    void resizeByCodePoints(unsigned int count) { resize(SizeCodePoints32(count)); }

    // Start 0 with count npos empties any text; a start at or past the length
    // raises.
    void erase(SizeCodePoints32 start, SizeCodePoints32 count);
    void erase(unsigned int start, SizeCodePoints32 count) {
        erase(SizeCodePoints32(start), count);
    }
    void eraseByCodePoints(SizeCodePoints32 start, SizeCodePoints32 count) { erase(start, count); }
    void eraseByCodePoints(unsigned int start, unsigned int count) {
        erase(SizeCodePoints32(start), SizeCodePoints32(count));
    }
    // count code points from first (npos at the first position empties the
    // text; otherwise a count past the end raises).
    void erase(const iterator& first, SizeCodePoints32 count);
    // From first up to last, at most to the end (a last before first: to the
    // end); a first beyond the end throws std::out_of_range.
    void erase(const iterator& first, const iterator& last);
    // No character boundary is tested; a range past the end raises.
    void erase(SizeRawBytes32 start, SizeRawBytes32 count);
    void erase(unsigned int start, SizeRawBytes32 count) { erase(SizeRawBytes32(start), count); }
    void eraseByUtf8RawBytes(SizeRawBytes32 start, SizeRawBytes32 count) { erase(start, count); }
    void eraseByUtf8RawBytes(unsigned int start, unsigned int count) {
        erase(SizeRawBytes32(start), SizeRawBytes32(count));
    }

    // At a code-point index (npos or the length: appends; past the length:
    // raises), at an iterator, or at a raw-byte index (nposRawBytes: appends;
    // past the size: raises). The counted forms insert exactly count bytes.
    CPString& insert(SizeCodePoints32 index, const CPString& text);
    CPString& insert(SizeCodePoints32 index, const char* text);
    CPString& insert(SizeCodePoints32 index, const char* bytes, std::uint64_t count);
    CPString& insertAtCodePointsIndex(SizeCodePoints32 index, const CPString& text) {
        return insert(index, text);
    }
    CPString& insertAtCodePointsIndex(SizeCodePoints32 index, const char* text) {
        return insert(index, text);
    }
    CPString& insertAtCodePointsIndex(SizeCodePoints32 index, const char* bytes,
                                      std::uint64_t count) {
        return insert(index, bytes, count);
    }
    CPString& insertAtCodePointsIndex(unsigned int index, const CPString& text) {
        return insert(SizeCodePoints32(index), text);
    }
    CPString& insertAtCodePointsIndex(unsigned int index, const char* text) {
        return insert(SizeCodePoints32(index), text);
    }
    CPString& insertAtCodePointsIndex(unsigned int index, const char* bytes, std::uint64_t count) {
        return insert(SizeCodePoints32(index), bytes, count);
    }
    CPString& insert(const iterator& position, const CPString& text);
    CPString& insert(const iterator& position, const char* text);
    CPString& insert(const iterator& position, const char* bytes, std::uint64_t count);
    CPString& insert(SizeRawBytes32 index, const char* text);
    CPString& insert(SizeRawBytes32 index, const char* bytes, std::uint64_t count);
    // The text's bytes up to its first zero byte.
    CPString& insert(SizeRawBytes32 index, const CPString& text);
    CPString& insertAtUtf8RawBytesIndex(SizeRawBytes32 index, const char* text) {
        return insert(index, text);
    }
    CPString& insertAtUtf8RawBytesIndex(SizeRawBytes32 index, const char* bytes,
                                        std::uint64_t count) {
        return insert(index, bytes, count);
    }
    CPString& insertAtUtf8RawBytesIndex(SizeRawBytes32 index, const CPString& text) {
        return insert(index, text);
    }
    CPString& insertAtUtf8RawBytesIndex(unsigned int index, const char* text) {
        return insert(SizeRawBytes32(index), text);
    }
    CPString& insertAtUtf8RawBytesIndex(unsigned int index, const char* bytes,
                                        std::uint64_t count) {
        return insert(SizeRawBytes32(index), bytes, count);
    }
    CPString& insertAtUtf8RawBytesIndex(unsigned int index, const CPString& text) {
        return insert(SizeRawBytes32(index), text);
    }

    // Puts codePoint in place of the code point at index (at or past the length
    // raises utf8::CPExceptionNotEnoughRoom; an invalid codePoint raises
    // utf8::CPExceptionInvalidCodePoint). A change of encoded length rebuilds
    // the whole text.
    void setAtReallyInefficient(SizeCodePoints32 index, char32_t codePoint);
    void setAtReallyInefficient(const iterator& position, char32_t codePoint);
    void setAtReallyInefficientCodePointsIndex(SizeCodePoints32 index, char32_t codePoint) {
        setAtReallyInefficient(index, codePoint);
    }
    void setAtReallyInefficientCodePointsIndex(unsigned int index, char32_t codePoint) {
        setAtReallyInefficient(SizeCodePoints32(index), codePoint);
    }

    // Replaces the first occurrence at or after the start. A code-point start
    // of npos, or a raw-byte start of nposRawBytes or at or past the size,
    // changes nothing. A code-point start is the byte position itself while the
    // bytes before it are ASCII (so past the end of an ASCII text nothing is
    // found); otherwise it is the offset of that code point, or the end of the
    // text at or past the length. An empty search text is found at the start,
    // so the replacement is inserted there once.
    CPString& replace(char32_t search, char32_t replacement);
    CPString& replace(char32_t search, char32_t replacement, SizeCodePoints32 start);
    CPString& replace(char32_t search, char32_t replacement, const iterator& start);
    CPString& replace(char32_t search, char32_t replacement, SizeRawBytes32 start);
    CPString& replace(char search, char replacement);
    CPString& replace(char search, char replacement, SizeCodePoints32 start);
    CPString& replace(char search, char replacement, const iterator& start);
    CPString& replace(char search, char replacement, SizeRawBytes32 start);
    CPString& replace(const CPString& search, const CPString& replacement);
    CPString& replace(const CPString& search, const CPString& replacement, SizeCodePoints32 start);
    CPString& replace(const CPString& search, const CPString& replacement, const iterator& start);
    CPString& replace(const CPString& search, const CPString& replacement, SizeRawBytes32 start);
    CPString& replace(const char* search, const char* replacement);
    CPString& replace(const char* search, const char* replacement, SizeCodePoints32 start);
    CPString& replace(const char* search, const char* replacement, const iterator& start);
    CPString& replace(const char* search, const char* replacement, SizeRawBytes32 start);

    // Replaces every occurrence, left to right; the search resumes after each
    // replacement, so a replacement that contains the search text is not
    // searched again. An empty search text changes nothing.
    CPString& replaceAll(char32_t search, char32_t replacement);
    CPString& replaceAll(char search, char replacement);
    CPString& replaceAll(const char* search, const char* replacement);
    CPString& replaceAll(const char* search, const CPString& replacement);
    CPString& replaceAll(const CPString& search, const char* replacement);
    CPString& replaceAll(const CPString& search, const CPString& replacement);

    // Removes every occurrence; a char32_t is encoded without validation, so a
    // value that is no code point normally removes nothing.
    void remove(char32_t codePoint);
    void remove(char byte);

    // White space is the space class of the locale the library copied when it
    // was loaded, tested byte by byte (in the classic locale 0x09-0x0D and
    // 0x20; never a byte of 0x80 or above).
    void removeAllWhiteSpace();
    // Reduces every run of white space to its first byte; nothing is trimmed.
    void removeExtraneousWhitespace();
    // Reduces every run of spaces (0x20 only) to one space.
    void removeExtraneousAsciiWhitespace();
    void trimLeft();
    void trimRight();
    void trim();

    // Through the C runtime's tolower or toupper: the leading ASCII bytes in
    // place, the rest code point by code point (above U+00FF unchanged). A
    // malformed sequence raises after the ASCII prefix has been changed.
    CPString& toLower();
    CPString& toUpper();
    // A-Z or a-z only, byte by byte.
    CPString& toLowerAscii();
    CPString& toUpperAscii();
    // Reverses the order of the code points (combining sequences are not kept
    // together).
    CPString& toReverse();

    void swap(CPString& other) noexcept;
    void swap(std::string& other) noexcept;

private:
    // Replace the first occurrence (every occurrence) of the search bytes at or
    // after the start byte by the replacement bytes.
    CPString& replaceWorker(const char* search, std::uint64_t searchLength, const char* replacement,
                            std::uint64_t replacementLength, std::uint64_t startByte);
    CPString& replaceAllWorker(const char* search, std::uint64_t searchLength,
                               const char* replacement, std::uint64_t replacementLength,
                               std::uint64_t startByte);

    // Concatenation, assignment from other encodings and tokenizing.
    //
    // Text in another encoding is converted with validation before the object
    // changes, so a failed conversion (utf8::CPExceptionInvalidUtf16 for a lone
    // surrogate, utf8::CPExceptionInvalidCodePoint for a value that is no code
    // point) leaves the text as it was. Null pointers count as the empty text.
public:
    using TokenCallback =
        std::function<void(unsigned int index, const char* token, SizeRawBytes32 length)>;

    CPString& operator=(const char* text);
    CPString& operator=(const char16_t* text);
    CPString& operator=(const std::u16string& text);
    CPString& operator=(const char32_t* text);
    CPString& operator=(const std::u32string& text);

    CPString& operator+=(const CPString& text);
    CPString& operator+=(const char* text);
    CPString& operator+=(const char16_t* text);
    CPString& operator+=(const std::u16string& text);
    CPString& operator+=(const char32_t* text);
    CPString& operator+=(const std::u32string& text);

    CPString& operator<<(const CPString& text) { return *this += text; }
    CPString& operator<<(const char* text) { return *this += text; }
    CPString& operator<<(const char16_t* text) { return *this += text; }
    CPString& operator<<(const std::u16string& text) { return *this += text; }
    CPString& operator<<(const std::u32string& text) { return *this += text; }

    // Splits at every occurrence of the delimiter: n occurrences give n + 1
    // tokens, empty ones included (the empty text gives one empty token). The
    // callback receives each token's index, its first byte inside this text
    // and its length; the pointers and views stay valid while the text is
    // neither changed nor destroyed. Returns the number of tokens.
    unsigned int tokenize(char delimiter, const TokenCallback& onToken) const;
    unsigned int tokenize(char32_t delimiter, const TokenCallback& onToken) const;
    std::vector<CPString> tokenize(char delimiter) const;
    std::vector<CPString> tokenize(char32_t delimiter) const;
    std::vector<std::string_view> tokenize_as_string_views(char delimiter) const;
    // The runs of non-white-space bytes, in order; a text that is empty or all
    // white space gives one empty token.
    std::vector<CPString> tokenizeUsingWhiteSpace() const;
};

// Writes the bytes up to the first zero byte.
KELVO_API std::ostream& operator<<(std::ostream& out, const CPString& text);

// Concatenation into a new text. Two UTF-8 operands (or one and a char) are
// copied into one allocation; an operand in another encoding is converted
// first, and a failed conversion produces nothing.
KELVO_API CPString operator+(const CPString& left, const CPString& right);
KELVO_API CPString operator+(const CPString& left, const std::string& right);
KELVO_API CPString operator+(const std::string& left, const CPString& right);
KELVO_API CPString operator+(const CPString& left, const char* right);
KELVO_API CPString operator+(const char* left, const CPString& right);
KELVO_API CPString operator+(const CPString& left, const char16_t* right);
KELVO_API CPString operator+(const char16_t* left, const CPString& right);
KELVO_API CPString operator+(const CPString& left, const std::u16string& right);
KELVO_API CPString operator+(const std::u16string& left, const CPString& right);
KELVO_API CPString operator+(const CPString& left, const char32_t* right);
KELVO_API CPString operator+(const char32_t* left, const CPString& right);
KELVO_API CPString operator+(const CPString& left, const std::u32string& right);
KELVO_API CPString operator+(const std::u32string& left, const CPString& right);
KELVO_API CPString operator+(const CPString& left, char32_t right);
KELVO_API CPString operator+(char32_t left, const CPString& right);
KELVO_API CPString operator+(const CPString& left, char right);
KELVO_API CPString operator+(char left, const CPString& right);
