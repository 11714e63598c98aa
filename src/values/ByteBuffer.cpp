/*
 * Encodes values into little-endian bytes and decodes them again, both for whole buffers and for a
 * cursor walking through raw memory. The makers and fixed-width readers rest on one pair of
 * shift-based templates, and the counted forms put a length in front of their content.
 * Whole-buffer getters run the walk readers on a local cursor, so both apply the same size checks.
 * Shortages and oversized content end in one helper that throws a single exception class.
 * Appending and persisting take a copy first when source and target are the same buffer.
 */
#include "values/ByteBuffer.h"

#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

constexpr const char* kSourceTooSmall =
    "Cannot convert to the desired data type because the size of the source buffer is too small "
    "(%ld bytes)! It needs to be at least %ld bytes.";
// WalkBufferToGetTime64 passes this text in place of the default shortage message.
constexpr const char* kPersistedSourceTooSmall =
    "Cannot convert to the desired data type because the size of the source buffer is too small "
    "(%ld bytes)! It needs to be at least %ld bytes. We persist data in this format, so this "
    "could be trouble.";
constexpr const char* kCountedStringTooLong =
    "Cannot store the string in the counted string format because it is too long (%ld UTF-16 "
    "units)! The format holds at most %ld units.";
constexpr const char* kPersistedBufferTooLarge =
    "Cannot persist the buffer because it is too large (%ld bytes)! The persisted form holds at "
    "most %ld bytes.";

// The largest count a 16-bit count field can say truthfully.
constexpr std::size_t kMaxSixteenBitCount = 0xFFFF;

// The class name in the site has to match the class that throwShortage throws. Each reader builds
// its own site, so the report names that reader and not the shared helper.
#define KELVO_SHORTAGE_SITE(functionText)                                                          \
    KELVO_THROW_SITE("CPExceptionNotEnoughBytesForDesiredDataType", functionText)

// Also serves the size limits: there, have is the actual size and needed is the largest size
// allowed, matching the order of the two numbers in each format.
[[noreturn]] void throwShortage(const ThrowSite& site, const char* format, std::size_t have,
                                std::size_t needed) {
    kelvoThrow<CPExceptionNotEnoughBytesForDesiredDataType>(
        site, format, static_cast<unsigned int>(have), static_cast<unsigned int>(needed));
}

template <class T>
T decodeLittleEndian(const unsigned char* bytes) noexcept {
    // Working byte by byte in an unsigned 64-bit value needs no alignment and does not depend on
    // the machine's byte order. The bytes 34 12 give 0x34 | 0x1200 = 0x1234; FF FF read as a
    // signed 16-bit value gives -1 in the final cast.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return static_cast<T>(value);
}

template <class T>
ByteBuffer encodeLittleEndian(T value) {
    // A negative value is sign-extended here, and the loop keeps just its low sizeof(T) bytes: -2
    // as a 32-bit integer is stored as FE FF FF FF.
    const auto bits = static_cast<std::uint64_t>(value);
    // Parentheses select the size constructor; braces would prefer the initializer-list
    // constructor and treat the number as a byte.
    ByteBuffer result(sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        result[i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    return result;
}

template <class T>
T walkFixedWidth(const ThrowSite& site, const unsigned char*& cursor, unsigned int& remaining,
                 const char* shortageFormat = kSourceTooSmall) {
    // The check comes before either reference changes, so a failed read can be retried or reported
    // from the same place. With 3 bytes left, a 32-bit read throws with the numbers 3 and 4.
    if (remaining < sizeof(T)) {
        throwShortage(site, shortageFormat, remaining, sizeof(T));
    }
    const T value = decodeLittleEndian<T>(cursor);
    cursor += sizeof(T);
    remaining -= static_cast<unsigned int>(sizeof(T));
    return value;
}

// Low byte first, so 0x1234 becomes 34 12. Higher bits are dropped and 65536 would be written as
// 0, which is why callers check the count against kMaxSixteenBitCount beforehand.
void writeSixteenBitCount(unsigned char* target, std::size_t count) noexcept {
    target[0] = static_cast<unsigned char>(count);
    target[1] = static_cast<unsigned char>(count >> 8);
}

void refuseOverlongPersistedForm(std::size_t size) {
    if (size > kMaxSixteenBitCount) {
        throwShortage(KELVO_SHORTAGE_SITE("ByteBuffer::persistToByteStream"),
                      kPersistedBufferTooLarge, size, kMaxSixteenBitCount);
    }
}

} // namespace

ByteBuffer::ByteBuffer(const unsigned char* bytes, win::DWORD count) {
    if (count != 0) {
        assign(bytes, bytes + count);
    }
}

// Tests for emptiness because data() may still be non-null in a buffer that was cleared but kept
// its storage.
const unsigned char* ByteBuffer::getLpbyte() const noexcept {
    return empty() ? nullptr : data();
}

unsigned char* ByteBuffer::getLpbyte() noexcept {
    return empty() ? nullptr : data();
}

unsigned char* ByteBuffer::copyAsLpbyte(win::DWORD& size) const {
    // The parameter hides the member function size(), hence this->. At least one byte is allocated
    // so that the write to copy[0] is valid for an empty buffer, whose reported size is still 0.
    auto* copy = new unsigned char[std::max<std::size_t>(this->size(), 1)];
    copy[0] = 0;
    std::copy(begin(), end(), copy);
    size = getDword();
    return copy;
}

ByteBuffer& ByteBuffer::setWithLpbyte(const unsigned char* bytes, win::DWORD count) {
    // The bytes may lie inside this buffer, so they are copied out first.
    ByteBuffer content(bytes, count);
    // The old storage is released when content goes out of scope, so pointers obtained earlier
    // from this buffer are invalid after the call. If the copy cannot be allocated, the old
    // content is still in place.
    swap(content);
    return *this;
}

ByteBuffer& ByteBuffer::appendLpbyte(const unsigned char* bytes, win::DWORD count) {
    if (count == 0) {
        return *this;
    }
    // std::less_equal gives a consistent order even for pointers into unrelated arrays, which the
    // built-in comparison does not promise.
    const std::less_equal<const unsigned char*> notAfter;
    // True when data() <= bytes < data() + size(). With 8 bytes starting at address 100, a source
    // at 107 is inside and one at 108 is not.
    const bool insideThisBuffer =
        !empty() && notAfter(data(), bytes) && !notAfter(data() + size(), bytes);
    if (insideThisBuffer) {
        // insert may move the storage or shift elements, and the standard forbids source iterators
        // into the vector itself, so such a source is copied first.
        const ByteBuffer copy(bytes, count);
        insert(end(), copy.begin(), copy.end());
    } else {
        insert(end(), bytes, bytes + count);
    }
    return *this;
}

ByteBuffer& ByteBuffer::append(const ByteBuffer& other) {
    // An empty other yields null and 0, which appendLpbyte returns on early. Appending a buffer to
    // itself doubles it, through the copy made there.
    return appendLpbyte(other.getLpbyte(), other.getDword());
}

ByteBuffer ByteBuffer::createFromLongValue(win::LONG value) {
    return encodeLittleEndian(value);
}

ByteBuffer ByteBuffer::createFromIntValue(int value) {
    // The cast fixes the stored width at 4 bytes, the width WalkBufferToGetInt reads.
    return encodeLittleEndian(static_cast<std::int32_t>(value));
}

ByteBuffer ByteBuffer::createFromLong64Value(std::int64_t value) {
    return encodeLittleEndian(value);
}

ByteBuffer ByteBuffer::createFromTime64Value(const std::int64_t& value) {
    return encodeLittleEndian(value);
}

ByteBuffer ByteBuffer::createFromShortValue(short value) {
    return encodeLittleEndian(static_cast<std::int16_t>(value));
}

ByteBuffer ByteBuffer::createFromWordValue(unsigned short value) {
    return encodeLittleEndian(static_cast<std::uint16_t>(value));
}

ByteBuffer ByteBuffer::createFromByteValue(unsigned char value) {
    return encodeLittleEndian(value);
}

ByteBuffer ByteBuffer::createFromBoolValue(bool value) {
    return createFromByteValue(value ? 1 : 0);
}

ByteBuffer ByteBuffer::createCountedStringFormatFromString(const CXString& text) {
    const auto units = static_cast<std::size_t>(text.GetLength());
    if (units > kMaxSixteenBitCount) {
        throwShortage(KELVO_SHORTAGE_SITE("ByteBuffer::createCountedStringFormatFromString"),
                      kCountedStringTooLong, units, kMaxSixteenBitCount);
    }
    // Two count bytes, then two per unit, with no terminator: "AB" becomes 02 00 41 00 42 00.
    ByteBuffer result(2 + 2 * units);
    writeSixteenBitCount(result.data(), units);
    const win::WCHAR* characters = text;
    for (std::size_t i = 0; i < units; ++i) {
        result[2 + 2 * i] = static_cast<unsigned char>(characters[i]);
        result[3 + 2 * i] = static_cast<unsigned char>(characters[i] >> 8);
    }
    return result;
}

ByteBuffer ByteBuffer::createCountedBytesFormat(const ByteBuffer& bytes) {
    // The count passes through a signed type, but its bits are kept, and
    // WalkBufferToGetCountedBytes casts them back to unsigned.
    ByteBuffer result = createFromLongValue(static_cast<win::LONG>(bytes.getDword()));
    result.append(bytes);
    return result;
}

// The whole-buffer getters read from the front as the walk readers do.
#define KELVO_READ_FROM_FRONT(reader)                                                              \
    const unsigned char* cursor = getLpbyte();                                                     \
    unsigned int remaining = getDword();                                                           \
    return reader(cursor, remaining)

// The cursor and remaining count are locals, so a getter consumes nothing from the buffer, and
// bytes after the value are ignored. An empty buffer starts with a null cursor and 0 remaining, so
// the size check throws before anything is read.
win::LONG ByteBuffer::getAsLongValue() const {
    KELVO_READ_FROM_FRONT(WalkBufferToGetLong);
}
int ByteBuffer::getAsIntValue() const {
    KELVO_READ_FROM_FRONT(WalkBufferToGetInt);
}
std::int64_t ByteBuffer::getAsLong64Value() const {
    KELVO_READ_FROM_FRONT(WalkBufferToGetLong64);
}
std::int64_t ByteBuffer::getAsTime64Value() const {
    KELVO_READ_FROM_FRONT(WalkBufferToGetTime64);
}
short ByteBuffer::getAsShortValue() const {
    KELVO_READ_FROM_FRONT(WalkBufferToGetShort);
}
unsigned short ByteBuffer::getAsWordValue() const {
    KELVO_READ_FROM_FRONT(WalkBufferToGetWord);
}
unsigned char ByteBuffer::getAsByteValue() const {
    KELVO_READ_FROM_FRONT(WalkBufferToGetByte);
}
bool ByteBuffer::getAsBoolValue() const {
    return getAsByteValue() != 0;
}
CXString ByteBuffer::getAsStringValueFromCountedStringFormat() const {
    KELVO_READ_FROM_FRONT(WalkBufferToGetCountedString);
}

#undef KELVO_READ_FROM_FRONT

win::LONG ByteBuffer::WalkBufferToGetLong(const unsigned char*& cursor, unsigned int& remaining) {
    // Reads exactly 4 bytes through the fixed-width type.
    return walkFixedWidth<std::int32_t>(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetLong"),
                                        cursor, remaining);
}

int ByteBuffer::WalkBufferToGetInt(const unsigned char*& cursor, unsigned int& remaining) {
    return walkFixedWidth<std::int32_t>(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetInt"),
                                        cursor, remaining);
}

std::int64_t ByteBuffer::WalkBufferToGetLong64(const unsigned char*& cursor,
                                               unsigned int& remaining) {
    return walkFixedWidth<std::int64_t>(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetLong64"),
                                        cursor, remaining);
}

std::int64_t ByteBuffer::WalkBufferToGetTime64(const unsigned char*& cursor,
                                               unsigned int& remaining) {
    return walkFixedWidth<std::int64_t>(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetTime64"),
                                        cursor, remaining, kPersistedSourceTooSmall);
}

short ByteBuffer::WalkBufferToGetShort(const unsigned char*& cursor, unsigned int& remaining) {
    return walkFixedWidth<std::int16_t>(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetShort"),
                                        cursor, remaining);
}

unsigned short ByteBuffer::WalkBufferToGetWord(const unsigned char*& cursor,
                                               unsigned int& remaining) {
    return walkFixedWidth<std::uint16_t>(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetWord"),
                                         cursor, remaining);
}

unsigned char ByteBuffer::WalkBufferToGetByte(const unsigned char*& cursor,
                                              unsigned int& remaining) {
    return walkFixedWidth<std::uint8_t>(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetByte"),
                                        cursor, remaining);
}

bool ByteBuffer::WalkBufferToGetBool(const unsigned char*& cursor, unsigned int& remaining) {
    return WalkBufferToGetByte(cursor, remaining) != 0;
}

CXString ByteBuffer::WalkBufferToGetCountedString(const unsigned char*& cursor,
                                                  unsigned int& remaining) {
    const unsigned int units = WalkBufferToGetWord(cursor, remaining);
    // Cannot overflow, since the largest count, 65535, needs 131070 bytes. A count of 3 with 4
    // bytes left needs 6 and throws.
    const unsigned int needed = 2 * units;
    if (remaining < needed) {
        throwShortage(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetCountedString"),
                      kSourceTooSmall, remaining, needed);
    }
    CXString text;
    if (units > 0) {
        win::WCHAR* characters = text.GetBufferSetLength(static_cast<int>(units));
        for (unsigned int i = 0; i < units; ++i) {
            // Each unit is assembled from its bytes because the cursor may be unaligned. A zero
            // unit is copied like the others and does not end the loop.
            characters[i] = decodeLittleEndian<win::WCHAR>(cursor + 2 * i);
        }
    }
    cursor += needed;
    remaining -= needed;
    return text;
}

void ByteBuffer::WalkBufferToGetCountedBytes(const unsigned char*& cursor, unsigned int& remaining,
                                             ByteBuffer& out) {
    // The cast keeps a count with its top bit set from turning negative: FF FF FF FF becomes
    // 4294967295 and fails the size check in a shorter region.
    const auto count = static_cast<win::DWORD>(WalkBufferToGetLong(cursor, remaining));
    if (remaining < count) {
        throwShortage(KELVO_SHORTAGE_SITE("ByteBuffer::WalkBufferToGetCountedBytes"),
                      kSourceTooSmall, remaining, count);
    }
    // The cursor is still used after out has replaced its storage, so the region being read must
    // not belong to out.
    out.setWithLpbyte(cursor, count);
    cursor += count;
    remaining -= count;
}

bool ByteBuffer::persistToByteStream(ByteBuffer& target) const {
    // Refusing first leaves target untouched when this buffer is too large.
    refuseOverlongPersistedForm(size());
    unsigned char length[2];
    writeSixteenBitCount(length, size());
    // Appending the length to this same buffer would change the content about to be written, so
    // the content is saved first. A buffer holding AA BB ends as AA BB 02 00 AA BB.
    if (&target == this) {
        const ByteBuffer content(*this);
        target.appendLpbyte(length, 2).append(content);
    } else {
        target.appendLpbyte(length, 2).append(*this);
    }
    return true;
}

bool ByteBuffer::persistToByteStream(unsigned char*& cursor) const {
    // The check precedes the first write, so on refusal neither the memory nor the cursor has
    // changed.
    refuseOverlongPersistedForm(size());
    writeSixteenBitCount(cursor, size());
    cursor += 2;
    // Skips memcpy for an empty buffer, whose data() may be null; the form is then just the two
    // zero length bytes.
    if (!empty()) {
        std::memcpy(cursor, data(), size());
        cursor += size();
    }
    return true;
}

ByteBuffer& ByteBuffer::initializeFromByteStream(const unsigned char*& cursor) {
    // There is no remaining count to check against, so the stored length alone decides how far is
    // read: 03 00 followed by three bytes advances the cursor by 5. The region must not be this
    // buffer's own storage, which setWithLpbyte replaces before the last advance.
    const auto length = decodeLittleEndian<std::uint16_t>(cursor);
    cursor += 2;
    setWithLpbyte(cursor, length);
    cursor += length;
    return *this;
}
