// ByteBuffer: the library's growable byte vector and the carrier of every
// piece of binary data that crosses its boundary. On top of the vector it
// offers the stored forms: static makers that encode one value, getters that
// decode one from the front of a whole buffer, and WalkBufferToGet* readers
// that consume one from the front of a raw region.
//
// Every multi-byte integer is little-endian, whatever the machine:
//
//   form              layout
//   32-bit integer    4 bytes
//   64-bit integer    8 bytes (also the time64 form)
//   16-bit integer    2 bytes
//   byte, boolean     1 byte (a boolean is written 1 or 0; any non-zero byte reads true)
//   counted string    16-bit count n of UTF-16 units, then the n units, 2 bytes each
//   counted bytes     32-bit count n, then the n bytes
//   persisted buffer  16-bit length n, then the n bytes
//
// A reader that finds fewer bytes than it needs throws
// CPExceptionNotEnoughBytesForDesiredDataType. A counted string or persisted
// buffer that does not fit its 16-bit count is refused with the same class, so
// a written form always reads back.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "text/CXString.h"

#include <cstdint>
#include <vector>

class KELVO_API ByteBuffer : public std::vector<unsigned char> {
public:
    using std::vector<unsigned char>::vector;

    ByteBuffer() = default;
    // A copy of count bytes; count 0 does not read bytes.
    ByteBuffer(const unsigned char* bytes, win::DWORD count);

    // The first byte, or null for an empty buffer.
    const unsigned char* getLpbyte() const noexcept;
    unsigned char* getLpbyte() noexcept;
    // The start of the vector's block (null for a buffer that never held a byte).
    const unsigned char* GetAddress() const noexcept { return data(); }
    win::DWORD getDword() const noexcept { return static_cast<win::DWORD>(size()); }
    // A new array (release it with delete[]) holding a copy of the bytes; an
    // empty buffer gives a one-byte array holding 0.
    unsigned char* copyAsLpbyte(win::DWORD& size) const;

    ByteBuffer& setWithLpbyte(const unsigned char* bytes, win::DWORD count);
    ByteBuffer& appendLpbyte(const unsigned char* bytes, win::DWORD count);
    ByteBuffer& append(const ByteBuffer& other);

    static ByteBuffer createFromLongValue(win::LONG value);
    static ByteBuffer createFromIntValue(int value);
    static ByteBuffer createFromLong64Value(std::int64_t value);
    static ByteBuffer createFromTime64Value(const std::int64_t& value);
    static ByteBuffer createFromShortValue(short value);
    static ByteBuffer createFromWordValue(unsigned short value);
    static ByteBuffer createFromByteValue(unsigned char value);
    static ByteBuffer createFromBoolValue(bool value);
    // Throws when the text holds more than 65535 units.
    static ByteBuffer createCountedStringFormatFromString(const CXString& text);
    static ByteBuffer createCountedBytesFormat(const ByteBuffer& bytes);

    win::LONG getAsLongValue() const;
    int getAsIntValue() const;
    std::int64_t getAsLong64Value() const;
    std::int64_t getAsTime64Value() const;
    short getAsShortValue() const;
    unsigned short getAsWordValue() const;
    unsigned char getAsByteValue() const;
    bool getAsBoolValue() const;
    CXString getAsStringValueFromCountedStringFormat() const;

    // cursor points at the next unread byte of a region the caller owns and
    // remaining counts the bytes left in it; on success both move past the
    // value. A fixed-width reader that throws has consumed nothing; a counted
    // reader that throws has consumed its count field.
    static win::LONG WalkBufferToGetLong(const unsigned char*& cursor, unsigned int& remaining);
    static int WalkBufferToGetInt(const unsigned char*& cursor, unsigned int& remaining);
    static std::int64_t WalkBufferToGetLong64(const unsigned char*& cursor,
                                              unsigned int& remaining);
    static std::int64_t WalkBufferToGetTime64(const unsigned char*& cursor,
                                              unsigned int& remaining);
    static short WalkBufferToGetShort(const unsigned char*& cursor, unsigned int& remaining);
    static unsigned short WalkBufferToGetWord(const unsigned char*& cursor,
                                              unsigned int& remaining);
    static unsigned char WalkBufferToGetByte(const unsigned char*& cursor, unsigned int& remaining);
    static bool WalkBufferToGetBool(const unsigned char*& cursor, unsigned int& remaining);
    static CXString WalkBufferToGetCountedString(const unsigned char*& cursor,
                                                 unsigned int& remaining);
    // out is replaced by the bytes; it stays as it was when the reader throws.
    static void WalkBufferToGetCountedBytes(const unsigned char*& cursor, unsigned int& remaining,
                                            ByteBuffer& out);

    // Appends the persisted form (16-bit length, then the bytes) to target.
    // Throws when this buffer holds more than 65535 bytes.
    bool persistToByteStream(ByteBuffer& target) const;
    // Writes the persisted form at cursor (the caller sized the memory for
    // 2 + size bytes) and advances it.
    bool persistToByteStream(unsigned char*& cursor) const;
    // Replaces the content with the persisted form at cursor and advances it;
    // the caller vouches that the region holds the whole form.
    ByteBuffer& initializeFromByteStream(const unsigned char*& cursor);
};
