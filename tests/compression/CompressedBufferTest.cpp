/*
 * Checks the stored form of a compressed buffer, which is the compressed bytes followed by a
 * footer with format, level, original size and signature. All but the last test use a kind that
 * only copies, so the base's own steps can be read off byte by byte. Storing goes through the
 * compressor and appends a footer. Loading cuts the footer off, passes the rest to the conversion
 * and writes a new footer, and reading back sizes an output for the expander. The overrides note
 * what they were handed in fields that the tests read afterwards, so those checks must follow the
 * call they are about.
 */
#include "compression/CompressedBuffer.h"
#include "compression/ZlibCompressedBuffer.h"

#include "CompressionTestSupport.h"
#include "errors/ExceptionClasses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using corvane::testing::bufferFromHex;
using corvane::testing::expectThrowsWith;
using corvane::testing::hexOf;
using corvane::testing::hexTail;

// Differs from the formats carried by the footers that the tests load, so a footer rewritten in
// the buffer's own format can be told from one kept as it came.
constexpr auto kOwnFormat = static_cast<CompressedBuffer::CompressionFormatEnum>(9);

// A kind whose "compression" is a copy, so the base's own steps show plainly:
// what reached the compressor, the expander and the conversion.
class CopyingBuffer : public CompressedBuffer {
public:
    explicit CopyingBuffer(int level = -1) : CompressedBuffer(kOwnFormat, level) {}

    KlvUniquePtr<CompressedBuffer> Clone() const override {
        return KlvUniquePtr<CompressedBuffer>(new CopyingBuffer(*this));
    }
    void CompressData(const unsigned char* data, win::DWORD size, ByteBuffer& out,
                      int) const override {
        out.assign(data, data + size);
    }
    void UncompressData(const ByteBuffer& compressed, win::LONG originalSize,
                        ByteBuffer& out) const override {
        // Counting the calls lets a test prove that the expander was not run at all, which the
        // output alone could not show.
        ++expansions;
        sizeSeenByExpander = out.size();
        // The expander is given the whole state, footer included, so the input's length does not
        // say how much to copy. Four stored bytes make a state of 17 bytes and an output of 4, the
        // count becomes 4, and the footer stays out of the result.
        const std::size_t count =
            std::min({out.size(), compressed.size(), static_cast<std::size_t>(originalSize)});
        std::copy(compressed.begin(), compressed.begin() + static_cast<std::ptrdiff_t>(count),
                  out.begin());
    }
    bool ConvertCompressedDataToNativeFormat(CompressionFormatEnum format, int level,
                                             win::LONG originalSize, ByteBuffer& data,
                                             bool) const override {
        seenFormat = format;
        seenLevel = level;
        seenOriginalSize = originalSize;
        // Copied before the insertion below, so that tests see the data exactly as it was cut from
        // the loaded state.
        seenData = data;
        // The mark shows that the base stores the data as the conversion leaves it, not as it was
        // passed in. Data loaded with format 1 therefore grows by one byte.
        if (format == 1) {
            data.insert(data.begin(), 'z');
        }
        return conversionSucceeds;
    }

    void load(const ByteBuffer& state) { InitializeWithCompressedBufferState(state); }
    bool tryLoad(const ByteBuffer& state) {
        return TryToInitializeWithCompressedBufferState(state);
    }
    ByteBuffer compressedData() const {
        // Filled beforehand so that a call which appended to the output, instead of replacing it,
        // would show up as a leading AA BB.
        ByteBuffer out = bufferFromHex("AA BB");
        GetCompressedData(out);
        return out;
    }

    // These are mutable because the overrides that write them are const, as the base declares
    // them.
    mutable int expansions = 0;
    mutable std::size_t sizeSeenByExpander = 0;
    mutable int seenFormat = 0;
    mutable int seenLevel = 0;
    mutable win::LONG seenOriginalSize = 0;
    mutable ByteBuffer seenData;
    bool conversionSucceeds = true;
};

TEST(CompressedBuffer, AnEmptyBufferIsItsFooterAlone) {
    const CopyingBuffer buffer(5);
    // One byte of format, four of level, four of size and four of signature make 13. The signature
    // therefore starts at index 9, which the last check here relies on.
    EXPECT_EQ(hexOf(buffer.GetCompressedBufferState()), "09 00 00 00 05 00 00 00 00 43 4F 4D 35");
    EXPECT_EQ(buffer.GetCompressedBufferStateSize(), 13u);
    EXPECT_EQ(buffer.GetCompressedBufferStateDword(), 13u);
    EXPECT_EQ(buffer.GetOriginalDataSize(), 0);
    EXPECT_EQ(buffer.GetCompressedBufferStateLpbyte()[9], 'C');
}

TEST(CompressedBuffer, StoreWritesTheCompressedBytesThenTheBigEndianFooter) {
    CopyingBuffer buffer(-1);
    buffer.Store(bufferFromHex("10 20 30"));
    // Level -1 is written as its 32-bit two's complement, hence the four FF bytes after the format
    // byte.
    EXPECT_EQ(hexOf(buffer.GetCompressedBufferState()),
              "10 20 30 09 FF FF FF FF 00 00 00 03 43 4F 4D 35");
    EXPECT_EQ(buffer.GetOriginalDataSize(), 3);
    EXPECT_EQ(hexOf(buffer.compressedData()), "10 20 30");

    // A second store replaces the first one completely: none of the three earlier bytes remain,
    // and the size goes back to 0.
    buffer.Store(ByteBuffer());
    EXPECT_EQ(hexOf(buffer.GetCompressedBufferState()), "09 FF FF FF FF 00 00 00 00 43 4F 4D 35");
    EXPECT_EQ(buffer.GetOriginalDataSize(), 0);
}

TEST(CompressedBuffer, GetOriginalDataOfAnEmptyBufferRunsNoExpander) {
    const CopyingBuffer buffer;
    ByteBuffer out = bufferFromHex("01 02");
    buffer.GetOriginalData(out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(buffer.expansions, 0);
}

TEST(CompressedBuffer, GetOriginalDataHandsTheExpanderTheWholeStateAndASizedOutput) {
    CopyingBuffer buffer;
    buffer.Store(bufferFromHex("41 42 43 44"));
    ByteBuffer out = bufferFromHex("99");
    buffer.GetOriginalData(out);
    EXPECT_EQ(hexOf(out), "41 42 43 44");
    EXPECT_EQ(buffer.expansions, 1);
    EXPECT_EQ(buffer.sizeSeenByExpander, 4u);
}

struct FooterCase {
    const char* name;
    const char* state;
    int format;
    int level;
    win::LONG originalSize;
    const char* dataLessFooter;
};

// The signature and the total length together choose the footer. COM5 needs 13 bytes and COM4
// needs 12. A state too short for that falls back to the 8-byte form, which holds only size and
// signature. Where the footer has no format or level, 1 and -1 are assumed.
TEST(CompressedBuffer, ReadsTheCurrentAndTheOlderFooters) {
    // In the fifth case 12 bytes are too few for a full COM5 footer, so only the last 8 are
    // footer: the size is 5 and the first four bytes count as data. With COM4 the same length is
    // exactly enough, and those four bytes become the level.
    const std::vector<FooterCase> cases = {
        {"COM5, 13 bytes", "AA 02 00 00 00 07 00 00 01 00 43 4F 4D 35", 2, 7, 256, "AA"},
        {"COM5 level -1", "02 FF FF FF FF 01 02 03 04 43 4F 4D 35", 2, -1, 16909060, ""},
        {"COM4, 12 bytes", "AA BB 00 00 00 03 00 00 00 10 43 4F 4D 34", 1, 3, 16, "AA BB"},
        {"COMP, 8 bytes", "00 00 00 2A 43 4F 4D 50", 1, -1, 42, ""},
        {"COM5 in 12 bytes reads as 8", "01 02 03 04 00 00 00 05 43 4F 4D 35", 1, -1, 5,
         "01 02 03 04"},
        {"COM4 in 12 bytes reads as 12", "01 02 03 04 00 00 00 05 43 4F 4D 34", 1, 0x01020304, 5,
         ""},
        {"COM4 in 11 bytes reads as 8", "02 03 04 00 00 00 05 43 4F 4D 34", 1, -1, 5, "02 03 04"},
    };
    for (const FooterCase& c : cases) {
        CopyingBuffer buffer;
        buffer.load(bufferFromHex(c.state));
        EXPECT_EQ(buffer.seenFormat, c.format) << c.name;
        EXPECT_EQ(buffer.seenLevel, c.level) << c.name;
        EXPECT_EQ(buffer.seenOriginalSize, c.originalSize) << c.name;
        EXPECT_EQ(hexOf(buffer.seenData), c.dataLessFooter) << c.name;
        EXPECT_EQ(buffer.GetOriginalDataSize(), c.originalSize) << c.name;
    }
}

TEST(CompressedBuffer, ALoadedStateEndsInACurrentFooterOfTheOwnFormat) {
    CopyingBuffer buffer;
    // The conversion of format 1 puts a 'z' (7A) in front of the data.
    buffer.load(bufferFromHex("AA BB 00 00 00 03 00 00 00 10 43 4F 4D 34"));
    // Level 3 and size 16 are carried over from the 12-byte footer, while format 1 gives way to 9
    // and the signature becomes the current one.
    EXPECT_EQ(hexOf(buffer.GetCompressedBufferState()),
              "7A AA BB 09 00 00 00 03 00 00 00 10 43 4F 4D 35");
}

TEST(CompressedBuffer, AStateWithoutAReadableFooterIsRefused) {
    const std::string head = "Footer information missing (buffer is ";
    const std::string tail = ". CompressedBuffer ByteBuffer is invalid!";
    // The yes or no in the message tells whether there were enough bytes to hold a signature at
    // all. These 7 bytes begin with COM5 but are shorter than the smallest footer, so the answer
    // is no. The 20 bytes below get a yes, since they could be compared and did not match.
    expectThrowsWith<CPExceptionMissingOrBadCompressedBufferFooter>(
        [] { CopyingBuffer().load(bufferFromHex("43 4F 4D 35 43 4F 4D")); }, 48,
        head + "7 bytes versus footer size of 13, 12, or 8) OR signature bytes were invalid (no)" +
            tail);
    expectThrowsWith<CPExceptionMissingOrBadCompressedBufferFooter>(
        [] { CopyingBuffer().load(ByteBuffer(20, 0x43)); }, 48,
        head +
            "20 bytes versus footer size of 13, 12, or 8) OR signature bytes were invalid (yes)" +
            tail);
    expectThrowsWith<CPExceptionMissingOrBadCompressedBufferFooter>(
        [] { CopyingBuffer().load(ByteBuffer()); }, 48,
        head + "0 bytes versus footer size of 13, 12, or 8) OR signature bytes were invalid (no)" +
            tail);
    // A signature differing only in its last character.
    expectThrowsWith<CPExceptionMissingOrBadCompressedBufferFooter>(
        [] { CopyingBuffer().load(bufferFromHex("00 00 00 01 43 4F 4D 36")); }, 48,
        head + "8 bytes versus footer size of 13, 12, or 8) OR signature bytes were invalid (yes)" +
            tail);
}

TEST(CompressedBuffer, TheTryingLoadAnswersFalseAndKeepsTheOldState) {
    CopyingBuffer buffer(4);
    buffer.Store(bufferFromHex("01"));
    const ByteBuffer before = buffer.GetCompressedBufferState();
    // Twenty zero bytes hold no signature, so the load stops before any size is taken over and the
    // original size stays 1.
    EXPECT_FALSE(buffer.tryLoad(ByteBuffer(20, 0)));
    EXPECT_EQ(buffer.GetCompressedBufferState(), before);
    EXPECT_EQ(buffer.GetOriginalDataSize(), 1);

    // A refused conversion: size and level come from the footer, the state
    // stays the old one.
    buffer.conversionSucceeds = false;
    EXPECT_FALSE(buffer.tryLoad(bufferFromHex("05 00 00 00 02 00 00 00 30 43 4F 4D 35")));
    EXPECT_EQ(buffer.GetCompressedBufferState(), before);
    EXPECT_EQ(buffer.GetOriginalDataSize(), 48);

    buffer.conversionSucceeds = true;
    // Here one data byte stands before the 13-byte footer. The data and the level 2 survive, and
    // format 2 is replaced by 9.
    EXPECT_TRUE(buffer.tryLoad(bufferFromHex("05 02 00 00 00 02 00 00 00 30 43 4F 4D 35")));
    EXPECT_EQ(hexOf(buffer.GetCompressedBufferState()),
              "05 09 00 00 00 02 00 00 00 30 43 4F 4D 35");
}

TEST(CompressedBuffer, CopiesAreDeep) {
    CopyingBuffer buffer(3);
    buffer.Store(bufferFromHex("01 02"));
    KlvUniquePtr<CompressedBuffer> copy = buffer.Clone();
    // Storing again after the clone would change the copy too if both shared their bytes.
    buffer.Store(bufferFromHex("03"));
    EXPECT_EQ(hexOf(copy->GetCompressedBufferState()),
              "01 02 09 00 00 00 03 00 00 00 02 43 4F 4D 35");
    EXPECT_EQ(copy->GetOriginalDataSize(), 2);
}

TEST(CompressedBuffer, AFooterPromisingMoreThanTheStateCanHoldDoesNotSizeTheOutput) {
    CopyingBuffer buffer;
    // The last 8 bytes are the footer, which leaves 6 bytes of data. The conversion adds one and
    // the new footer 13, so the state is 20 bytes long and the output gets (20 + 1) * 1032 = 21672
    // bytes.
    buffer.load(bufferFromHex("41 42 00 00 00 00 7F FF FF FF 43 4F 4D 50"));
    ASSERT_EQ(buffer.GetOriginalDataSize(), 0x7FFFFFFF);
    // Deflate data expands at most 1032-fold: the state is offered room for
    // (its size + 1) * 1032 bytes, not for 2 GiB.
    ByteBuffer out;
    buffer.GetOriginalData(out);
    EXPECT_EQ(buffer.sizeSeenByExpander, (buffer.GetCompressedBufferStateSize() + 1) * 1032u);
}

TEST(CompressedBuffer, TheZlibKindsFooterOfALargeStore) {
    // This length is 0x01020304, so all four size bytes in the footer differ and a wrong byte
    // order could not pass unnoticed.
    const ByteBuffer data(16909060, 0);
    const auto stored = ZlibCompressedBuffer::CreateWithUncompressedData(data, -1);
    EXPECT_EQ(hexTail(stored->GetCompressedBufferState(), 13),
              "01 FF FF FF FF 01 02 03 04 43 4F 4D 35");
    EXPECT_EQ(stored->GetOriginalDataSize(), 16909060);
    // Zeros compress about 1028-fold, close to deflate's limit: the output
    // room the expander gets still holds them.
    ByteBuffer out;
    stored->GetOriginalData(out);
    EXPECT_EQ(out, data);
}

} // namespace
