/*
 * Drives ZlibCompressedBuffer through its one-shot and its streaming functions and compares the
 * results with each other, with fixed bytes and with exact error messages. A stored state is a
 * zlib stream followed by a 13-byte footer: one format byte, the level and the original size as
 * 4-byte big-endian numbers, and the tag COM5. The small helpers wrap the calls that fill an
 * output buffer so that tests can work with return values. Failures come from cut or altered
 * streams, from footers that promise another size, and from zlib calls made to fail on purpose.
 */
#include "compression/ZlibCompressedBuffer.h"

#include "CompressionTestSupport.h"
#include "errors/ExceptionClasses.h"
#include "platform/machine/FaultInjection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corvane::testing::bufferFromHex;
using corvane::testing::expectThrowsWith;
using corvane::testing::hexOf;
using corvane::testing::hexTail;
using corvane::testing::randomBytes;
using corvane::testing::withCurrentFooter;
using corvane::testing::wordyBytes;

// CompressBuffer appends, so starting from an empty buffer gives the stream alone, without a
// footer. Level -1 is zlib's default. Exceptions pass through, which lets the error tests call
// this directly.
ByteBuffer zlibStreamOf(const ByteBuffer& data, int level = -1) {
    ByteBuffer stream;
    ZlibCompressedBuffer::CompressBuffer(data, stream, level);
    return stream;
}

ByteBuffer expandedStream(const ByteBuffer& stream) {
    ByteBuffer out;
    ZlibCompressedBuffer::UncompressBuffer(stream, out);
    return out;
}

// Takes the base class, so the same check works for loaded buffers, copies and clones. The
// footer's size is tested against the expansion here, not when the state is loaded.
ByteBuffer originalDataOf(const CompressedBuffer& buffer) {
    ByteBuffer out;
    buffer.GetOriginalData(out);
    return out;
}

// The size actually produced comes first and the footer's size second: sizeMessage(99, 100) says
// that 99 doesn't match 100.
std::string sizeMessage(long produced, long expected) {
    return "ZlibCompressedBuffer::uncompressData(): Uncompressed data size (" +
           std::to_string(produced) + ") doesn't match the expected size of the original data (" +
           std::to_string(expected) + ")!";
}

// Names both the method that failed and the zlib function it had called, which tells the paths
// apart: uncompressBuffer reports inflate, while uncompressData reports uncompress.
std::string zlibMessage(const char* function, const char* code, const char* zlibCall) {
    return std::string("ZlibCompressedBuffer::") + function + "(): ZLIB returned an error (" +
           code + ") from " + zlibCall + "()!";
}

TEST(ZlibCompressedBuffer, AnEmptyStoreIsTheFooterAlone) {
    // Empty data is stored without any zlib stream, unlike CompressBuffer, which turns empty input
    // into an 8-byte stream. Level -1 appears in the footer as FF FF FF FF, its two's complement
    // form.
    const auto empty = ZlibCompressedBuffer::CreateWithUncompressedData(ByteBuffer(), -1);
    EXPECT_EQ(hexOf(empty->GetCompressedBufferState()), "01 FF FF FF FF 00 00 00 00 43 4F 4D 35");
    EXPECT_TRUE(originalDataOf(*empty).empty());
    EXPECT_EQ(hexOf(ZlibCompressedBuffer(6).GetCompressedBufferState()),
              "01 00 00 00 06 00 00 00 00 43 4F 4D 35");
}

TEST(ZlibCompressedBuffer, StoresAndLoadsBackDataOfManySizes) {
    // The sizes go from a single byte to well past 16384 and include the values one below, at and
    // one above that power of two, where an error at a block edge would show.
    const std::vector<std::size_t> sizes = {1, 2, 100, 1000, 16383, 16384, 16385, 200000};
    for (std::size_t size : sizes) {
        for (const ByteBuffer& data : {randomBytes(size, 7), wordyBytes(size, 8)}) {
            const auto stored = ZlibCompressedBuffer::CreateWithUncompressedData(data, 9);
            const ByteBuffer state = stored->GetCompressedBufferState();
            // A zlib stream at level 9 begins 78 DA.
            EXPECT_EQ(hexOf(state.data(), 2), "78 DA") << size;
            // The first 14 characters of the tail are five bytes in hex with their spaces: format
            // 01 and level 9. The size and tag behind them are left out.
            EXPECT_EQ(hexTail(state, 13).substr(0, 14), "01 00 00 00 09") << size;
            const auto loaded = ZlibCompressedBuffer::CreateWithBufferState(state);
            EXPECT_EQ(loaded->GetCompressedBufferState(), state) << size;
            EXPECT_EQ(originalDataOf(*loaded), data) << size;
        }
    }
}

TEST(ZlibCompressedBuffer, TheScratchBufferOfCompressData) {
    // The three values fit the size plus one percent plus 13: 1000 + 10 + 13 = 1023, 100 + 1 + 13
    // = 114, and 13 for no data.
    EXPECT_EQ(zlibCompressDataScratchSize(100), 114u);
    EXPECT_EQ(zlibCompressDataScratchSize(1000), 1023u);
    EXPECT_EQ(zlibCompressDataScratchSize(0), 13u);
    // Incompressible data still fits, and the output holds exactly the stream.
    const ByteBuffer data = randomBytes(1000, 3);
    // The buffer starts out larger than the result and full of EE. CompressData must replace it
    // and shrink it to the stream, where the streaming functions would append.
    ByteBuffer out(5000, 0xEE);
    ZlibCompressedBuffer().CompressData(data.data(), data.getDword(), out, -1);
    EXPECT_GT(out.size(), 1000u);
    EXPECT_LE(out.size(), 1023u);
    EXPECT_EQ(expandedStream(out), data);
}

TEST(ZlibCompressedBuffer, StreamingMatchesTheOneShotFunctionsOverManyWindowTurns) {
    // The first MiB is random and hardly shrinks, so compressing fills the output window many
    // times. The second MiB is zeros and shrinks to very little, so expanding must empty its
    // window many times for a few input bytes.
    ByteBuffer data = randomBytes(1 << 20, 11);
    data.resize(2 << 20, 0);
    const ByteBuffer streamed = zlibStreamOf(data);
    // Guards the test itself: with a stream of four working buffers or less, the loops would
    // hardly be exercised and the comparisons below would prove little.
    ASSERT_GT(streamed.size(), 4 * ZlibCompressedBuffer::m_skuiWorkingBufferSize);

    ByteBuffer oneShot;
    ZlibCompressedBuffer().CompressData(data.data(), data.getDword(), oneShot, -1);
    EXPECT_EQ(streamed, oneShot);

    EXPECT_EQ(expandedStream(streamed), data);
    const auto stored = ZlibCompressedBuffer::CreateWithUncompressedData(data, -1);
    EXPECT_EQ(originalDataOf(*stored), data);
}

TEST(ZlibCompressedBuffer, TheStreamingFunctionsAppendToTheirOutput) {
    ByteBuffer out = bufferFromHex("AB CD");
    ZlibCompressedBuffer::CompressBuffer(bufferFromHex("01 02 03"), out, -1);
    EXPECT_EQ(hexOf(out.data(), 4), "AB CD 78 9C");
    // Skips the two bytes that were in the buffer before, since expansion must begin at the 78 9C
    // header.
    const ByteBuffer stream(out.begin() + 2, out.end());
    ByteBuffer expanded = bufferFromHex("EE");
    ZlibCompressedBuffer::UncompressBuffer(stream, expanded);
    EXPECT_EQ(hexOf(expanded), "EE 01 02 03");
    // The empty input gives the empty zlib stream.
    EXPECT_EQ(hexOf(zlibStreamOf(ByteBuffer())), "78 9C 03 00 00 00 00 01");
}

TEST(ZlibCompressedBuffer, BytesAfterTheStreamAreIgnored) {
    const ByteBuffer data = wordyBytes(40000, 4);
    ByteBuffer stream = zlibStreamOf(data);
    // The added bytes start like a footer tag. Expansion must stop where the stream itself says it
    // ends, not at the end of the buffer.
    stream.insert(stream.end(), {'C', 'O', 'M', '5', 0, 1});
    EXPECT_EQ(expandedStream(stream), data);
}

TEST(ZlibCompressedBuffer, AStreamCutBeforeItsEndIsAnErrorNotAShorterResult) {
    const ByteBuffer data = randomBytes(50000, 5);
    const ByteBuffer stream = zlibStreamOf(data);
    const std::string cut = zlibMessage("uncompressBuffer", "Z_DATA_ERROR", "inflate");
    // The cuts cover no input at all, half a header, the header alone, and places within the data.
    // Taking off 4 bytes removes just the checksum, and taking off 1 leaves it incomplete; even
    // then, with the data all there, the result must be an error.
    for (std::size_t kept : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{100},
                             stream.size() / 2, stream.size() - 4, stream.size() - 1}) {
        const ByteBuffer shortened(stream.begin(), stream.begin() + static_cast<long>(kept));
        SCOPED_TRACE(kept);
        expectThrowsWith<CPExceptionCompression>(
            [&] { ZlibCompressedBuffer::CreateWithCompressedData(shortened); }, 49, cut);
    }
    // The streaming expansion keeps what it appended before the failure.
    ByteBuffer out;
    // Half of a stream of random data still expands to many bytes. Callers that catch the
    // exception therefore find a correct beginning of the data in their buffer, not an empty one.
    const ByteBuffer half(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    EXPECT_THROW(ZlibCompressedBuffer::UncompressBuffer(half, out), CPExceptionCompression);
    EXPECT_GT(out.size(), 0u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin()));
}

// A zlib header read as a 16-bit number must be a multiple of 31. 789C is 31 * 996, while 799C
// leaves 8. The second stream's 78 BB passes that check, but its bit 20 asks for a dictionary,
// whose 4-byte identifier follows.
TEST(ZlibCompressedBuffer, DamagedStreamsRaiseTheInflateMessage) {
    ByteBuffer stream = zlibStreamOf(wordyBytes(1000, 6));
    stream[0] = 0x79; // a header that fails its check
    expectThrowsWith<CPExceptionCompression>(
        [&] { expandedStream(stream); }, 49,
        zlibMessage("uncompressBuffer", "Z_DATA_ERROR", "inflate"));
    // A header asking for a preset dictionary.
    expectThrowsWith<CPExceptionCompression>(
        [] { expandedStream(bufferFromHex("78 BB 00 00 00 01 03 00")); }, 49,
        zlibMessage("uncompressBuffer", "Z_NEED_DICT", "inflate"));
}

TEST(ZlibCompressedBuffer, CreateWithCompressedDataStoresTheExpansionAgainAtTheDefaultLevel) {
    const ByteBuffer data = wordyBytes(30000, 9);
    // The input is compressed at level 1, but neither its bytes nor its level are kept: the body
    // equals a fresh stream at level -1, and the footer says -1 as well.
    const auto made = ZlibCompressedBuffer::CreateWithCompressedData(zlibStreamOf(data, 1));
    EXPECT_EQ(originalDataOf(*made), data);
    ByteBuffer body;
    made->GetCompressedData(body);
    EXPECT_EQ(body, zlibStreamOf(data, -1));
    EXPECT_EQ(hexTail(made->GetCompressedBufferState(), 13).substr(0, 14), "01 FF FF FF FF");
}

TEST(ZlibCompressedBuffer, ExpansionToAnotherSizeThanTheFooterSaysIsRefused) {
    const ByteBuffer data = wordyBytes(100, 2);
    struct SizeCase {
        std::size_t streamed;
        std::uint32_t promised;
        std::string message;
    };
    const std::vector<SizeCase> cases = {
        {99, 100, sizeMessage(99, 100)},
        {101, 100, sizeMessage(101, 100)},
        {0, 100, sizeMessage(0, 100)},
        // Two or more bytes too many need more room than one byte more: zlib's
        // one-shot rules count that as damaged data.
        {102, 100, zlibMessage("uncompressData", "Z_DATA_ERROR", "uncompress")},
    };
    // Two bytes more than data make 102, so each case can take a prefix of the length it needs: 0,
    // 99, 101 or 102 bytes.
    ByteBuffer longer = data;
    longer.insert(longer.end(), {'x', 'y'});
    for (const SizeCase& c : cases) {
        const ByteBuffer streamed(longer.begin(), longer.begin() + static_cast<long>(c.streamed));
        // Loading accepts the wrong size without complaint, and only the later expansion throws.
        // With 100 promised, 101 bytes still fit and are counted, which gives the size message;
        // 102 do not fit, and zlib's error comes first.
        const auto loaded = ZlibCompressedBuffer::CreateWithBufferState(
            withCurrentFooter(zlibStreamOf(streamed), 1, -1, c.promised));
        SCOPED_TRACE(c.streamed);
        expectThrowsWith<CPExceptionCompression>([&] { originalDataOf(*loaded); }, 49, c.message);
    }
}

TEST(ZlibCompressedBuffer, AFooterPromisingFarMoreThanTheStreamHoldsGivesTheSizeMessage) {
    // The footer claims 2147483647 bytes for a stream of 500. The message must report the 500
    // really produced, so the large claim must not lead to some other failure, such as one for
    // lack of memory.
    const auto loaded = ZlibCompressedBuffer::CreateWithBufferState(
        withCurrentFooter(zlibStreamOf(wordyBytes(500, 1)), 1, -1, 0x7FFFFFFF));
    expectThrowsWith<CPExceptionCompression>([&] { originalDataOf(*loaded); }, 49,
                                             sizeMessage(500, 0x7FFFFFFF));
}

// The same kind of cut as in the streaming test, but inside a state with a correct size in its
// footer. It goes through the one-shot path, so the message names uncompressData and uncompress.
TEST(ZlibCompressedBuffer, ACutStreamInAStateRaisesTheUncompressMessage) {
    const ByteBuffer stream = zlibStreamOf(randomBytes(3000, 12));
    const ByteBuffer half(stream.begin(), stream.begin() + 1500);
    const auto loaded =
        ZlibCompressedBuffer::CreateWithBufferState(withCurrentFooter(half, 1, -1, 3000));
    expectThrowsWith<CPExceptionCompression>(
        [&] { originalDataOf(*loaded); }, 49,
        zlibMessage("uncompressData", "Z_DATA_ERROR", "uncompress"));
}

TEST(ZlibCompressedBuffer, NamesZlibsReturnCodes) {
    // zlib's codes run from -6 to 2. The values 7 and -7 lie outside on both sides, and the
    // fallback text must keep the number with its sign.
    const std::vector<std::pair<int, std::u16string>> cases = {
        {0, u"Z_OK"},
        {1, u"Z_STREAM_END"},
        {2, u"Z_NEED_DICT"},
        {-1, u"Z_ERRNO"},
        {-2, u"Z_STREAM_ERROR"},
        {-3, u"Z_DATA_ERROR"},
        {-4, u"Z_MEM_ERROR"},
        {-5, u"Z_BUF_ERROR"},
        {-6, u"Z_VERSION_ERROR"},
        {7, u"<Unrecognized ZLIB Return Code 7>"},
        {-7, u"<Unrecognized ZLIB Return Code -7>"},
    };
    for (const auto& [code, name] : cases) {
        const CXString text = ZlibCompressedBuffer::ConvertZlibReturnCodeToString(code);
        EXPECT_EQ(std::u16string(text, static_cast<std::size_t>(text.GetLength())), name) << code;
    }
}

// An unknown format is refused while loading, even with no data in front of the footer. Called
// directly with false as its last argument, the conversion returns false and leaves the data as it
// was. Data already in zlib format is accepted, also unchanged.
TEST(ZlibCompressedBuffer, FormatsOtherThanZlibAndCabinetAreIncompatible) {
    const auto message = [](int format) {
        return "ZlibCompressedBuffer::ConvertCompressedDataToNativeFormat(): Compression data is "
               "in an unrecognized format (" +
               std::to_string(format) + ")!";
    };
    expectThrowsWith<CPExceptionIncompatibleCompressionFormat>(
        [] { ZlibCompressedBuffer::CreateWithBufferState(withCurrentFooter({}, 3, -1, 0)); }, 47,
        message(3));
    expectThrowsWith<CPExceptionIncompatibleCompressionFormat>(
        [] { ZlibCompressedBuffer::CreateWithBufferState(withCurrentFooter({}, 0, -1, 0)); }, 47,
        message(0));
    ByteBuffer data = bufferFromHex("01 02");
    EXPECT_FALSE(ZlibCompressedBuffer().ConvertCompressedDataToNativeFormat(
        static_cast<CompressedBuffer::CompressionFormatEnum>(3), -1, 2, data, false));
    EXPECT_EQ(hexOf(data), "01 02");
    EXPECT_TRUE(ZlibCompressedBuffer().ConvertCompressedDataToNativeFormat(
        CompressedBuffer::ZlibCompressionFormat, -1, 2, data, true));
    EXPECT_EQ(hexOf(data), "01 02");
}

TEST(ZlibCompressedBuffer, OlderFootersLoadIntoACurrentFooter) {
    const ByteBuffer data = wordyBytes(777, 14);
    // This older footer has 12 bytes: level, size and the tag COM4, with no format byte. Loading
    // fills in format 1 and keeps level 4; the size 777 comes out as 00 00 03 09.
    ByteBuffer com4 = zlibStreamOf(data, 4);
    corvane::testing::appendBigEndian(com4, 4);
    corvane::testing::appendBigEndian(com4, 777);
    com4.insert(com4.end(), {'C', 'O', 'M', '4'});
    const auto fromCom4 = ZlibCompressedBuffer::CreateWithBufferState(com4);
    EXPECT_EQ(hexTail(fromCom4->GetCompressedBufferState(), 13),
              "01 00 00 00 04 00 00 03 09 43 4F 4D 35");
    EXPECT_EQ(originalDataOf(*fromCom4), data);

    // The oldest form here has only a size and the tag COMP, 8 bytes. With no level to read, the
    // current footer gets -1.
    ByteBuffer comp = zlibStreamOf(data, 4);
    corvane::testing::appendBigEndian(comp, 777);
    comp.insert(comp.end(), {'C', 'O', 'M', 'P'});
    const auto fromComp = ZlibCompressedBuffer::CreateWithBufferState(comp);
    EXPECT_EQ(hexTail(fromComp->GetCompressedBufferState(), 13),
              "01 FF FF FF FF 00 00 03 09 43 4F 4D 35");
    EXPECT_EQ(originalDataOf(*fromComp), data);

    // A COMP footer with size 0 and no stream in front is a complete state and becomes the footer
    // of an empty store.
    const auto eightBytes =
        ZlibCompressedBuffer::CreateWithBufferState(bufferFromHex("00 00 00 00 43 4F 4D 50"));
    EXPECT_EQ(hexOf(eightBytes->GetCompressedBufferState()),
              "01 FF FF FF FF 00 00 00 00 43 4F 4D 35");
}

TEST(ZlibCompressedBuffer, CopiesAndClonesAreDeep) {
    auto original = ZlibCompressedBuffer::CreateWithUncompressedData(wordyBytes(300, 1), 2);
    const ZlibCompressedBuffer copy(*original);
    const KlvUniquePtr<CompressedBuffer> clone = original->Clone();
    ZlibCompressedBuffer assigned;
    assigned = *original;
    // Storing something else in the original after the three copies were made would show through
    // in any of them that still shared its data or its level.
    original->Store(bufferFromHex("01"));
    const std::vector<const CompressedBuffer*> others = {&copy, clone.get(), &assigned};
    for (const CompressedBuffer* other : others) {
        EXPECT_EQ(other->GetOriginalDataSize(), 300);
        EXPECT_EQ(originalDataOf(*other), wordyBytes(300, 1));
        EXPECT_EQ(hexTail(other->GetCompressedBufferState(), 13).substr(0, 14), "01 00 00 00 02");
    }
    // The clone is held through the base class, so the cast checks that it has the derived type
    // and not just equal contents.
    EXPECT_NE(dynamic_cast<const ZlibCompressedBuffer*>(clone.get()), nullptr);
}

// Level 10 is outside zlib's range of -1 to 9. The level is not checked before zlib sees it, so
// the error names the call that refused it: compress for the one-shot path, deflateInit for
// streaming.
TEST(ZlibCompressedBuffer, AnInvalidLevelIsReportedByZlib) {
    expectThrowsWith<CPExceptionCompression>(
        [] { ZlibCompressedBuffer::CreateWithUncompressedData(bufferFromHex("01"), 10); }, 49,
        zlibMessage("compressData", "Z_STREAM_ERROR", "compress"));
    expectThrowsWith<CPExceptionCompression>(
        [] { zlibStreamOf(bufferFromHex("01"), 10); }, 49,
        zlibMessage("compressBuffer", "Z_STREAM_ERROR", "deflateInit"));
}

struct InjectedCase {
    const char* zlibCall;
    // The zlib return code without its minus sign: 4 makes the call fail with Z_MEM_ERROR, which
    // is -4, and 6 with Z_VERSION_ERROR, which is -6.
    win::DWORD armed;
    bool compressing;
    std::string message;
};

TEST(ZlibCompressedBuffer, FailuresOfEachZlibCallRaiseTheirMessage) {
    const std::vector<InjectedCase> cases = {
        {"deflateInit", 4, true, zlibMessage("compressBuffer", "Z_MEM_ERROR", "deflateInit")},
        {"deflate", 2, true, zlibMessage("compressBuffer", "Z_STREAM_ERROR", "deflate")},
        {"deflateEnd", 3, true, zlibMessage("compressBuffer", "Z_DATA_ERROR", "deflateEnd")},
        {"inflateInit", 6, false,
         zlibMessage("uncompressBuffer", "Z_VERSION_ERROR", "inflateInit")},
        {"inflate", 4, false, zlibMessage("uncompressBuffer", "Z_MEM_ERROR", "inflate")},
        {"inflateEnd", 2, false, zlibMessage("uncompressBuffer", "Z_STREAM_ERROR", "inflateEnd")},
    };
    const ByteBuffer data = wordyBytes(20000, 15);
    // Made before any failure is armed, so the expanding cases start from a good stream and can
    // fail only in their own inflate calls.
    const ByteBuffer stream = zlibStreamOf(data);
    for (const InjectedCase& c : cases) {
        SCOPED_TRACE(c.zlibCall);
        // Lives for one pass of the loop, so each case has just its own zlib call armed. The name
        // must be the one that the expected message gives.
        win::machine::ScopedFailure failure(c.zlibCall, c.armed);
        if (c.compressing) {
            expectThrowsWith<CPExceptionCompression>([&] { zlibStreamOf(data); }, 49, c.message);
        } else {
            expectThrowsWith<CPExceptionCompression>([&] { expandedStream(stream); }, 49,
                                                     c.message);
        }
    }
    // Once the failure is used up, the calls work again.
    EXPECT_EQ(expandedStream(zlibStreamOf(data)), data);
}

} // namespace
