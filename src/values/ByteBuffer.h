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
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "text/CPString.h"
#include "text/CXString.h"

#include <cstdint>
#include <string>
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

    // --- Text and hex conversions (ByteBufferText.cpp) ------------------------
    // None of them writes a terminator unless asked to (appendNullUtf16Char).

    // The string's UTF-16 units, two bytes each, low byte first.
    static ByteBuffer createByteBufferWithUtf16EncodedStringData(const CXString& text);
    // The bytes as they are.
    static ByteBuffer createByteBufferWithUtf8EncodedStringData(const std::string& text);
    static ByteBuffer createByteBufferWithUtf8EncodedStringData(const CPString& text);
    // The strict UTF-8 form: an unpaired surrogate throws (std::runtime_error
    // inside a unit-test scope, else the utf8 layer's exception).
    static ByteBuffer createByteBufferWithUtf8EncodedStringData(const CXString& text);
    // Parsed by ConvertHexBinaryStringToByteBuffer; text that is not hex gives
    // an empty buffer.
    static ByteBuffer createFromHexBinaryString(const CXString& text);

    ByteBuffer& appendAsUtf16(const CXString& text);
    ByteBuffer& appendNullUtf16Char();
    // The system's UTF-8 conversion: an unpaired surrogate becomes U+FFFD; a
    // conversion the system refuses appends nothing.
    ByteBuffer& appendAsUtf8(const CXString& text);
    // The ANSI code page, with its default character for what it lacks.
    ByteBuffer& appendAsAnsi_LossyForUnicode(const CXString& text);

    // The bytes as UTF-16 units; a trailing odd byte is ignored and one
    // trailing NUL unit is dropped.
    CXString getAsCXStringFromUtf16Buffer() const;
    // The system's UTF-8 conversion (invalid sequences become U+FFFD); NUL
    // bytes stay in the string.
    CXString getAsCXStringFromUtf8Buffer() const;
    // Exactly the bytes, not validated.
    CPString getAsCPStringFromUtf8Buffer() const;

    // Two hex digits a byte, high nibble first, no separators.
    CXString getAsHexBinaryString() const;
    CXString getAsHexBinaryStringLowerCase() const;
    static CXString ConvertByteBufferToHexBinaryString(const ByteBuffer& bytes);
    static CXString ConvertByteBufferToHexBinaryStringLowerCase(const ByteBuffer& bytes);
    // Clears out, then fills it from the text (an odd length reads as if a "0"
    // led it). At the first character that is not a hex digit out is cleared
    // again and the result is false. The last argument has no effect.
    static bool ConvertHexBinaryStringToByteBuffer(const CXString& text, ByteBuffer& out,
                                                   bool unused);
    // One hex digit for 0 to 15; a larger value gives '0' and false.
    static bool ConvertValueToSingleHexChar(unsigned char value, win::WCHAR& out, bool lowerCase,
                                            bool unused);
    // The value of one ASCII hex digit; anything else gives 0 and false.
    static bool ConvertSingleHexCharToValue(win::WCHAR ch, unsigned char& out, bool unused);

    // The upper-case hex text.
    CPString GetDumpDisplayString() const;
    // Both write nothing.
    void dumpAsCharacters(DumpArgs arguments) const;
    void DumpAsHexBinary(DumpArgs arguments) const;

private:
    static CXString ConvertByteBufferToHexBinaryStringWorker(const ByteBuffer& bytes,
                                                             bool lowerCase);
    // --- End of text and hex conversions --------------------------------------
};
