/*
 * Checks how a byte buffer turns values into little-endian bytes and reads them back. The makers
 * build a buffer from one value, the getters read a value from the start of a buffer, and the
 * walking readers take a cursor and a remaining count, which they advance together through a
 * longer stream. The failure tests fix the message, the reported function and how far the cursor
 * has moved when bytes run out. The last tests cover limits of the counted forms, the persisted
 * form and raw pointer access, including input that lies inside the buffer itself.
 */
#include "values/ByteBuffer.h"

#include "errors/ExceptionClasses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the content into a plain vector, so that it can be compared with a literal list of bytes.
Bytes bytesOf(const ByteBuffer& buffer) {
    return Bytes(buffer.begin(), buffer.end());
}

// Builds the text expected when a reader finds too few bytes. "have" is what remains at the cursor
// at the moment of the check, not the size of the whole buffer.
std::string shortageMessage(unsigned have, unsigned needed) {
    return "Cannot convert to the desired data type because the size of the source buffer is too "
           "small (" +
           std::to_string(have) + " bytes)! It needs to be at least " + std::to_string(needed) +
           " bytes.";
}

// The buffer is made by a callable, so each maker runs inside the loop next to the comparison that
// names its row.
struct MakerCase {
    const char* name;
    std::function<ByteBuffer()> make;
    Bytes expected;
};

// Lowest byte first throughout: 4660 is 0x1234 and is written 34 12. The length prefixes differ by
// form. A counted string has a 16-bit count of UTF-16 units, not bytes, counted bytes have a
// 32-bit count, and the persisted form has a 16-bit count of bytes.
TEST(ByteBufferMakers, WriteTheLittleEndianForms) {
    // The time64 row refers to this variable, which therefore has to outlive the loop that calls
    // the makers.
    const std::int64_t time = 0x0102030405060708;
    const std::vector<MakerCase> cases = {
        {"long -2", [] { return ByteBuffer::createFromLongValue(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"int 0x12345678",
         [] { return ByteBuffer::createFromIntValue(0x12345678); },
         {0x78, 0x56, 0x34, 0x12}},
        {"word 4660", [] { return ByteBuffer::createFromWordValue(4660); }, {0x34, 0x12}},
        {"short -2", [] { return ByteBuffer::createFromShortValue(-2); }, {0xFE, 0xFF}},
        {"byte 0xAB", [] { return ByteBuffer::createFromByteValue(0xAB); }, {0xAB}},
        {"bool true", [] { return ByteBuffer::createFromBoolValue(true); }, {0x01}},
        {"bool false", [] { return ByteBuffer::createFromBoolValue(false); }, {0x00}},
        {"long64 2^32",
         [] { return ByteBuffer::createFromLong64Value(std::int64_t{1} << 32); },
         {0, 0, 0, 0, 1, 0, 0, 0}},
        {"long64 0102030405060708",
         [] { return ByteBuffer::createFromLong64Value(0x0102030405060708); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"time64 0102030405060708",
         [&] { return ByteBuffer::createFromTime64Value(time); },
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"counted string AB",
         [] { return ByteBuffer::createCountedStringFormatFromString(CXString(u"AB")); },
         {0x02, 0x00, 0x41, 0x00, 0x42, 0x00}},
        {"counted string empty",
         [] { return ByteBuffer::createCountedStringFormatFromString(CXString()); },
         {0x00, 0x00}},
        {"counted string U+20AC",
         [] { return ByteBuffer::createCountedStringFormatFromString(CXString(u"\u20AC")); },
         {0x01, 0x00, 0xAC, 0x20}},
        {"counted bytes 0A 0B 0C",
         [] {
             return ByteBuffer::createCountedBytesFormat(ByteBuffer{0x0A, 0x0B, 0x0C});
         },
         {0x03, 0x00, 0x00, 0x00, 0x0A, 0x0B, 0x0C}},
        {"counted bytes empty",
         [] { return ByteBuffer::createCountedBytesFormat(ByteBuffer()); },
         {0x00, 0x00, 0x00, 0x00}},
        {"persisted empty",
         [] {
             ByteBuffer target;
             ByteBuffer().persistToByteStream(target);
             return target;
         },
         {0x00, 0x00}},
        {"persisted 0A 0B appended",
         [] {
             // The byte already present shows that persisting appends to the target and does not
             // replace its content.
             ByteBuffer target{0x99};
             ByteBuffer{0x0A, 0x0B}.persistToByteStream(target);
             return target;
         },
         {0x99, 0x02, 0x00, 0x0A, 0x0B}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytesOf(c.make()), c.expected) << c.name;
    }
}

// Takes values through maker and getter, with the ends of the ranges among them: a getter that
// confused signed and unsigned would turn -32768 or 65535 into another number.
TEST(ByteBufferGetters, ReadTheMakersFormsBack) {
    EXPECT_EQ(ByteBuffer::createFromLongValue(-2).getAsLongValue(), -2);
    EXPECT_EQ(ByteBuffer::createFromIntValue(-123456).getAsIntValue(), -123456);
    EXPECT_EQ(ByteBuffer::createFromLong64Value(std::int64_t{1} << 32).getAsLong64Value(),
              std::int64_t{1} << 32);
    EXPECT_EQ(ByteBuffer::createFromLong64Value(INT64_MIN).getAsLong64Value(), INT64_MIN);
    const std::int64_t time = -1700000000;
    EXPECT_EQ(ByteBuffer::createFromTime64Value(time).getAsTime64Value(), time);
    EXPECT_EQ(ByteBuffer::createFromShortValue(-32768).getAsShortValue(), -32768);
    EXPECT_EQ(ByteBuffer::createFromWordValue(65535).getAsWordValue(), 65535);
    EXPECT_EQ(ByteBuffer::createFromByteValue(200).getAsByteValue(), 200);
    EXPECT_TRUE(ByteBuffer::createFromBoolValue(true).getAsBoolValue());
    EXPECT_FALSE(ByteBuffer::createFromBoolValue(false).getAsBoolValue());
    // Covers the empty string, plain letters and a character outside the 16-bit range. The last is
    // a surrogate pair, so that text counts six units for five characters.
    for (const char16_t* text : {u"", u"AB", u"\u00E9t\u00E9 \U0001F600"}) {
        const CXString original(text);
        const CXString back = ByteBuffer::createCountedStringFormatFromString(original)
                                  .getAsStringValueFromCountedStringFormat();
        EXPECT_EQ(back.GetLength(), original.GetLength());
        EXPECT_EQ(std::u16string(back), std::u16string(original));
    }
}

// A getter needs at least the width of its type and reads only that much, so the fifth byte has no
// effect. For a bool the test is non-zero, not equal to 1.
TEST(ByteBufferGetters, IgnoreBytesAfterTheValueAndTakeAnyNonZeroByteAsTrue) {
    EXPECT_EQ((ByteBuffer{0x01, 0x00, 0x00, 0x00, 0xFF}).getAsLongValue(), 1);
    EXPECT_TRUE((ByteBuffer{0x02}).getAsBoolValue());
    const unsigned char two = 2;
    const unsigned char* cursor = &two;
    unsigned int remaining = 1;
    EXPECT_TRUE(ByteBuffer::WalkBufferToGetBool(cursor, remaining));
}

// Puts six values of different forms into one stream and reads them in the same order. The stream
// has no type marks, so each reader depends on the one before it having advanced by exactly its
// own size.
TEST(ByteBufferWalk, ReadsASequenceAndAdvances) {
    ByteBuffer stream = ByteBuffer::createFromLongValue(7);
    stream.append(ByteBuffer::createFromWordValue(9))
        .append(ByteBuffer::createCountedStringFormatFromString(CXString(u"xyz")))
        .append(ByteBuffer::createCountedBytesFormat(ByteBuffer{1, 2}))
        .append(ByteBuffer::createFromLong64Value(-5))
        .append(ByteBuffer::createFromBoolValue(true));

    const unsigned char* cursor = stream.getLpbyte();
    unsigned int remaining = stream.getDword();
    EXPECT_EQ(ByteBuffer::WalkBufferToGetLong(cursor, remaining), 7);
    EXPECT_EQ(ByteBuffer::WalkBufferToGetWord(cursor, remaining), 9);
    EXPECT_EQ(std::u16string(ByteBuffer::WalkBufferToGetCountedString(cursor, remaining)), u"xyz");
    // Filled beforehand to show that the reader replaces the content of "out" and does not append
    // to it.
    ByteBuffer out{0xEE};
    ByteBuffer::WalkBufferToGetCountedBytes(cursor, remaining, out);
    EXPECT_EQ(bytesOf(out), (Bytes{1, 2}));
    EXPECT_EQ(ByteBuffer::WalkBufferToGetLong64(cursor, remaining), -5);
    EXPECT_TRUE(ByteBuffer::WalkBufferToGetBool(cursor, remaining));
    // The stream has 4 + 2 + 8 + 6 + 8 + 1 = 29 bytes, and after the last reader the count and the
    // cursor must agree that none are left.
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(cursor, stream.data() + stream.size());
}

// A count of 0x8000 has its top bit set and would be negative if it were read as a signed 16-bit
// number.
TEST(ByteBufferWalk, ReadsALongCountedString) {
    ByteBuffer stream = ByteBuffer::createFromWordValue(0x8000);
    // Each unit gets the low byte of i and the high byte 0x30. The last i is 0x7FFF, whose low
    // byte is FF, so the last unit is 0x30FF.
    for (int i = 0; i < 0x8000; ++i) {
        stream.push_back(static_cast<unsigned char>(i));
        stream.push_back(0x30);
    }
    const CXString text = stream.getAsStringValueFromCountedStringFormat();
    ASSERT_EQ(text.GetLength(), 32768);
    EXPECT_EQ(text.GetAt(0), 0x3000);
    EXPECT_EQ(text.GetAt(32767), 0x30FF);
}

// One fixed-width reader, its size in bytes and the function name its exception must report. The
// bool reader's row names the byte reader, because the shortage is raised there.
struct ShortageCase {
    const char* function;
    unsigned int width;
    std::function<void(const unsigned char*&, unsigned int&)> read;
};

// A fixed-width reader checks the length before it moves anything, so a caller that catches the
// exception still has a valid cursor and can try another type.
TEST(ByteBufferWalk, FixedWidthReadersThrowOnShortageAndConsumeNothing) {
    const std::vector<ShortageCase> cases = {
        {"ByteBuffer::WalkBufferToGetLong", 4,
         [](auto& c, auto& r) { ByteBuffer::WalkBufferToGetLong(c, r); }},
        {"ByteBuffer::WalkBufferToGetInt", 4,
         [](auto& c, auto& r) { ByteBuffer::WalkBufferToGetInt(c, r); }},
        {"ByteBuffer::WalkBufferToGetLong64", 8,
         [](auto& c, auto& r) { ByteBuffer::WalkBufferToGetLong64(c, r); }},
        {"ByteBuffer::WalkBufferToGetShort", 2,
         [](auto& c, auto& r) { ByteBuffer::WalkBufferToGetShort(c, r); }},
        {"ByteBuffer::WalkBufferToGetWord", 2,
         [](auto& c, auto& r) { ByteBuffer::WalkBufferToGetWord(c, r); }},
        {"ByteBuffer::WalkBufferToGetByte", 1,
         [](auto& c, auto& r) { ByteBuffer::WalkBufferToGetByte(c, r); }},
        {"ByteBuffer::WalkBufferToGetByte", 1,
         [](auto& c, auto& r) { ByteBuffer::WalkBufferToGetBool(c, r); }},
    };
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& c : cases) {
        const unsigned char* cursor = bytes;
        // One byte fewer than needed is the largest shortage that must still be refused. For the
        // one-byte readers this means nothing is left.
        unsigned int remaining = c.width - 1;
        try {
            c.read(cursor, remaining);
            ADD_FAILURE() << c.function << ": no exception";
        } catch (const CPExceptionNotEnoughBytesForDesiredDataType& e) {
            EXPECT_EQ(e.getExceptionMessage(), shortageMessage(c.width - 1, c.width)) << c.function;
            EXPECT_STREQ(e.getExceptionLocationFunctionName(), c.function);
            EXPECT_NE(std::string(e.getExceptionLocationFullFileName()).find("ByteBuffer"),
                      std::string::npos);
        }
        EXPECT_EQ(cursor, bytes) << c.function;
        EXPECT_EQ(remaining, c.width - 1) << c.function;
    }
}

// The 64-bit time reader adds a sentence to the usual message and reports its own name, not that
// of the plain 64-bit reader.
TEST(ByteBufferWalk, Time64ShortageWarnsAboutPersistedData) {
    const unsigned char bytes[7] = {};
    const unsigned char* cursor = bytes;
    unsigned int remaining = 7;
    try {
        ByteBuffer::WalkBufferToGetTime64(cursor, remaining);
        FAIL() << "no exception";
    } catch (const CPExceptionNotEnoughBytesForDesiredDataType& e) {
        EXPECT_EQ(e.getExceptionMessage(), shortageMessage(7, 8) +
                                               " We persist data in this format, so this could be "
                                               "trouble.");
        EXPECT_STREQ(e.getExceptionLocationFunctionName(), "ByteBuffer::WalkBufferToGetTime64");
    }
}

// The getters of a buffer go through the walking readers, so the exception names the byte reader,
// for the bool getter too.
TEST(ByteBufferWalk, EmptyBufferGettersThrowFromTheByteReader) {
    const ByteBuffer empty;
    for (const auto& read : std::vector<std::function<void()>>{[&] { empty.getAsByteValue(); },
                                                               [&] { empty.getAsBoolValue(); }}) {
        try {
            read();
            ADD_FAILURE() << "no exception";
        } catch (const CPExceptionNotEnoughBytesForDesiredDataType& e) {
            EXPECT_EQ(e.getExceptionMessage(), shortageMessage(0, 1));
            EXPECT_STREQ(e.getExceptionLocationFunctionName(), "ByteBuffer::WalkBufferToGetByte");
        }
    }
}

// The reader works in two steps. The count of 1 is read and consumed, then its one unit needs 2
// bytes and 0 remain, hence the figures in the message. The cursor is left behind the count, so a
// caller cannot simply retry from it.
TEST(ByteBufferWalk, CountedStringShortageKeepsTheCountConsumed) {
    const unsigned char bytes[] = {0x01, 0x00};
    const unsigned char* cursor = bytes;
    unsigned int remaining = 2;
    try {
        ByteBuffer::WalkBufferToGetCountedString(cursor, remaining);
        FAIL() << "no exception";
    } catch (const CPExceptionNotEnoughBytesForDesiredDataType& e) {
        EXPECT_EQ(e.getExceptionMessage(), shortageMessage(0, 2));
        EXPECT_STREQ(e.getExceptionLocationFunctionName(),
                     "ByteBuffer::WalkBufferToGetCountedString");
    }
    EXPECT_EQ(cursor, bytes + 2);
    EXPECT_EQ(remaining, 0u);

    // With one byte the count itself cannot be read, and the failure then comes before anything is
    // consumed.
    cursor = bytes;
    remaining = 1;
    EXPECT_THROW(ByteBuffer::WalkBufferToGetCountedString(cursor, remaining),
                 CPExceptionNotEnoughBytesForDesiredDataType);
    EXPECT_EQ(cursor, bytes);
}

// The count asks for 5 bytes and 2 remain. The check comes before "out" is changed, so the
// caller's content survives, while the four bytes of the count stay consumed.
TEST(ByteBufferWalk, CountedBytesShortageLeavesOutUntouched) {
    const unsigned char bytes[] = {0x05, 0x00, 0x00, 0x00, 0xAA, 0xBB};
    const unsigned char* cursor = bytes;
    unsigned int remaining = sizeof bytes;
    ByteBuffer out{0x11, 0x22};
    try {
        ByteBuffer::WalkBufferToGetCountedBytes(cursor, remaining, out);
        FAIL() << "no exception";
    } catch (const CPExceptionNotEnoughBytesForDesiredDataType& e) {
        EXPECT_EQ(e.getExceptionMessage(), shortageMessage(2, 5));
        EXPECT_STREQ(e.getExceptionLocationFunctionName(),
                     "ByteBuffer::WalkBufferToGetCountedBytes");
    }
    EXPECT_EQ(bytesOf(out), (Bytes{0x11, 0x22}));
    EXPECT_EQ(cursor, bytes + 4);
    EXPECT_EQ(remaining, 2u);
}

// Both forms have a 16-bit count, so 65535 is the most they can express. A size of 65536 would
// wrap to 0 and be read back as empty, so the makers raise instead.
TEST(ByteBufferSixteenBitForms, RefuseWhatTheirCountCannotSay) {
    const CXString longest(u'x', 65535);
    EXPECT_EQ(ByteBuffer::createCountedStringFormatFromString(longest)
                  .getAsStringValueFromCountedStringFormat()
                  .GetLength(),
              65535);
    try {
        ByteBuffer::createCountedStringFormatFromString(CXString(u'x', 65536));
        FAIL() << "no exception";
    } catch (const CPExceptionNotEnoughBytesForDesiredDataType& e) {
        EXPECT_STREQ(e.getExceptionMessage(),
                     "Cannot store the string in the counted string format because it is too "
                     "long (65536 UTF-16 units)! The format holds at most 65535 units.");
    }

    // The parentheses matter: this is 65536 bytes of one value, whereas braces would make a list
    // of two elements.
    const ByteBuffer tooLarge(65536, 0x5A);
    ByteBuffer target{0x01};
    EXPECT_THROW(tooLarge.persistToByteStream(target), CPExceptionNotEnoughBytesForDesiredDataType);
    // The refusal comes before the count is written, so the target holds no half of a record.
    EXPECT_EQ(bytesOf(target), (Bytes{0x01}));
    // Large enough for the count and the data, so the call is refused for the size of the buffer
    // and not for lack of memory. The fill byte shows whether anything was written.
    std::vector<unsigned char> memory(2 + tooLarge.size(), 0xCC);
    unsigned char* cursor = memory.data();
    EXPECT_THROW(tooLarge.persistToByteStream(cursor), CPExceptionNotEnoughBytesForDesiredDataType);
    EXPECT_EQ(cursor, memory.data());
    EXPECT_EQ(memory[0], 0xCC);
}

TEST(ByteBufferPersistedForm, RoundTripsThroughMemory) {
    const ByteBuffer original{0x0A, 0x0B, 0x0C};
    // Exactly two bytes of count and three of data. The pointer forms receive no length, so the
    // caller has to provide the room.
    unsigned char memory[5] = {};
    unsigned char* writer = memory;
    EXPECT_TRUE(original.persistToByteStream(writer));
    EXPECT_EQ(writer, memory + 5);
    EXPECT_EQ(Bytes(memory, memory + 5), (Bytes{0x03, 0x00, 0x0A, 0x0B, 0x0C}));

    // Old content must disappear, as restoring replaces the buffer and does not append to it.
    ByteBuffer restored{0xFF};
    const unsigned char* reader = memory;
    restored.initializeFromByteStream(reader);
    EXPECT_EQ(restored, original);
    EXPECT_EQ(reader, memory + 5);

    const unsigned char emptyForm[] = {0x00, 0x00};
    reader = emptyForm;
    // The call returns the restored buffer, so the check can be chained. A count of zero empties
    // it and still moves the reader past the two count bytes.
    EXPECT_TRUE(restored.initializeFromByteStream(reader).empty());
    EXPECT_EQ(reader, emptyForm + 2);
}

// The copying call hands over an array that the caller has to free with delete[]. For an empty
// buffer it reports size 0 but still returns an array with one readable zero byte, so the pointer
// can be used without a special case.
TEST(ByteBufferRawAccess, CopiesSetsAndAppends) {
    // Starts with a wrong value to show that the call sets the size even when there is nothing to
    // copy.
    win::DWORD size = 99;
    unsigned char* copy = ByteBuffer().copyAsLpbyte(size);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(copy[0], 0);
    delete[] copy;

    const ByteBuffer three{1, 2, 3};
    copy = three.copyAsLpbyte(size);
    EXPECT_EQ(Bytes(copy, copy + size), (Bytes{1, 2, 3}));
    delete[] copy;

    // Unlike the copying call, direct access to an empty buffer gives a null pointer, so callers
    // have to go by the size.
    EXPECT_EQ(ByteBuffer().getLpbyte(), nullptr);
    EXPECT_EQ(ByteBuffer().GetAddress(), nullptr);
    EXPECT_EQ(ByteBuffer(nullptr, 0).size(), 0u);

    ByteBuffer buffer{1, 2, 3, 4};
    // The source lies inside the buffer that grows. Growing may move the storage, so the bytes
    // must not be read through the old pointer afterwards.
    buffer.appendLpbyte(buffer.data() + 1, 2); // bytes of the buffer itself
    EXPECT_EQ(bytesOf(buffer), (Bytes{1, 2, 3, 4, 2, 3}));
    // Source and target are the same object. The number of bytes to copy must be fixed before it
    // grows: six become twelve.
    buffer.append(buffer);
    EXPECT_EQ(bytesOf(buffer), (Bytes{1, 2, 3, 4, 2, 3, 1, 2, 3, 4, 2, 3}));
    // The new content is a part of the old one, so clearing the buffer first would destroy the
    // source. Three bytes from index 2 are 3, 4, 2.
    buffer.setWithLpbyte(buffer.data() + 2, 3);
    EXPECT_EQ(bytesOf(buffer), (Bytes{3, 4, 2}));
    // A null pointer is accepted together with length 0 and empties the buffer.
    buffer.setWithLpbyte(nullptr, 0);
    EXPECT_TRUE(buffer.empty());
}

} // namespace
