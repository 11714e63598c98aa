// The Cabinet compressed buffer: its one-block image of a zlib stream, its
// stored states, the conversion between the two formats, the real peers and
// several threads at once.
#include "compression/CabCompressedBuffer.h"
#include "compression/CabPseudoFileTable.h"
#include "compression/ZlibCompressedBuffer.h"
#include "errors/ExceptionClasses.h"

#include "CompressionTestSupport.h"
#include "platform/cabinet/CabinetPeers.h"
#include "support/FreshMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using corvane::testing::expectThrowsWith;
using corvane::testing::hexOf;
using corvane::testing::withCurrentFooter;
using corvane::testing::wordyBytes;

ByteBuffer zlibStreamOf(const ByteBuffer& data, int level = 6) {
    ByteBuffer stream;
    ZlibCompressedBuffer::CompressBuffer(data, stream, level);
    return stream;
}

std::string hexAt(const ByteBuffer& bytes, std::size_t offset, std::size_t count) {
    return hexOf(bytes.data() + offset, count);
}

class CabCompressedBufferTest : public corvane::testing::FreshMachineTest {
protected:
    // Runs after each test here: a context or file that was not let go shows up as a left-over
    // entry or use in the process-wide table.
    void TearDown() override {
        EXPECT_EQ(CabPseudoFileTable::GetEntryCount(), 0u);
        EXPECT_EQ(CabPseudoFileTable::GetUseCount(), 0u);
    }
    fs::path file(const char* leaf) const { return machineFolder() / leaf; }
};

TEST_F(CabCompressedBufferTest, TheImageOfATwentyByteZlibStreamIsLaidOutByteForByte) {
    // One fixed-Huffman block needs 3 + 12 * 8 + 7 = 106 bits, so 14 bytes; the 2-byte header and
    // the 4-byte Adler-32 make it 20.
    const std::string text = "abcdefghijkl"; // twelve literals: a 20-byte zlib stream
    const ByteBuffer data(text.begin(), text.end());
    const ByteBuffer stream = zlibStreamOf(data);
    ASSERT_EQ(stream.size(), 20u) << hexOf(stream);
    ByteBuffer image;
    CabCompressedBuffer().MakeZlibDataLookLikeCabinetData(stream, 12, image);
    // 36 bytes of cabinet header, 8 of folder, 16 of file entry, 23 for the name and its zeros, 8
    // of block header, 2 of block signature and the 18 stream bytes behind the zlib header: 111,
    // or 6F in the size field.
    ASSERT_EQ(image.size(), 111u);
    EXPECT_EQ(std::string(image.begin(), image.begin() + 4), "MSCF");
    EXPECT_EQ(hexAt(image, 8, 4), "6F 00 00 00");
    EXPECT_EQ(hexAt(image, 16, 4), "2C 00 00 00");
    EXPECT_EQ(hexAt(image, 24, 2), "03 01");
    EXPECT_EQ(hexAt(image, 36, 4), "53 00 00 00");
    EXPECT_EQ(hexAt(image, 42, 2), "01 00");
    // The file entry's date and time are fixed bytes, so the same stream gives the same image
    // whenever it is made.
    EXPECT_EQ(hexAt(image, 54, 4), "6C 22 BA 59");
    EXPECT_EQ(std::string(image.begin() + 60, image.begin() + 81), "//Uncompressed-Data//");
    // The name ends at its first zero and the second one is extra, so the block starts at 83, the
    // 53 hexadecimal checked above.
    EXPECT_EQ(hexAt(image, 81, 2), "00 00");
    // A zero checksum tells a cabinet reader that none was computed.
    EXPECT_EQ(hexAt(image, 83, 4), "00 00 00 00");
    // The block's size is 20 again: the two-byte signature takes the place of the two-byte zlib
    // header, and the Adler-32 trailer stays in the block behind the deflate data.
    EXPECT_EQ(hexAt(image, 87, 2), "14 00");
    EXPECT_EQ(hexAt(image, 89, 2), "0C 00");
    EXPECT_EQ(std::string(image.begin() + 91, image.begin() + 93), "CK");
    EXPECT_EQ(image[93], stream[2]);

    ByteBuffer expanded;
    // The reader has to stop at the end of the deflate data and accept the four trailer bytes left
    // behind it.
    CabCompressedBuffer::UncompressBuffer(image, expanded);
    EXPECT_EQ(expanded, data);

    corvane::testing::writeWholeFile(file("image.cab"), image);
    // The peers are optional: on a machine without them these checks are skipped and the test can
    // still pass.
    if (corvane::testing::peerIsInstalled("cabextract")) {
        std::string piped;
        EXPECT_EQ(corvane::testing::runCommand(
                      "cabextract -q -p " + corvane::testing::quoted(file("image.cab")), &piped),
                  0);
        EXPECT_EQ(ByteBuffer(piped.begin(), piped.end()), data);
    }
    if (corvane::testing::peerIsInstalled("gcab")) {
        std::string listing;
        EXPECT_EQ(corvane::testing::runCommand(
                      "gcab -l " + corvane::testing::quoted(file("image.cab")), &listing),
                  0);
        EXPECT_NE(listing.find("Uncompressed-Data"), std::string::npos) << listing;
    }
}

// The block header keeps both sizes in 16-bit fields, so 65535 is the most either can hold. The
// first call breaks the limit with the stream, the second with the original size, by one byte.
// Neither throws; the output buffer just stays empty, which a caller has to check.
TEST_F(CabCompressedBufferTest, AnImageIsMadeOnlyWhenBothSizesFitSixteenBits) {
    ByteBuffer image;
    const CabCompressedBuffer maker;
    maker.MakeZlibDataLookLikeCabinetData(ByteBuffer(70000, 1), 10, image);
    maker.MakeZlibDataLookLikeCabinetData(ByteBuffer(100, 1), 65536, image);
    EXPECT_TRUE(image.empty());
}

TEST_F(CabCompressedBufferTest, RawDeflateFromPythonWithTheSignatureExpands) {
    // Python's zlib writes the raw deflate data; the image around it is built
    // here by hand from the stream form the image expects.
    const ByteBuffer data = wordyBytes(20000, 3);
    corvane::testing::writeWholeFile(file("data"), data);
    // The window value -15 makes zlib write raw deflate with neither header nor trailer. The
    // script puts two header bytes in front, because the image's signature replaces the first two
    // bytes of the stream, but adds no Adler-32, so the image must also expand without one.
    const std::string command =
        "python3 -c \"import sys, zlib; d = open(sys.argv[1], 'rb').read(); c = "
        "zlib.compressobj(6, zlib.DEFLATED, -15); open(sys.argv[2], 'wb').write(b'\\x78\\x9c' + "
        "c.compress(d) + c.flush())\" " +
        corvane::testing::quoted(file("data")) + " " + corvane::testing::quoted(file("raw"));
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<unsigned char> framed = corvane::testing::readWholeFile(file("raw"));
    ByteBuffer image;
    CabCompressedBuffer().MakeZlibDataLookLikeCabinetData(ByteBuffer(framed.begin(), framed.end()),
                                                          20000, image);
    ASSERT_FALSE(image.empty());
    ByteBuffer expanded;
    CabCompressedBuffer::UncompressBuffer(image, expanded);
    EXPECT_EQ(expanded, data);
}

TEST_F(CabCompressedBufferTest, ZlibStatesUpTo32767BytesConvertAndLargerOnesAreRefused) {
    const ByteBuffer fits = wordyBytes(32767, 4);
    // The footer's arguments are the format (1 for zlib, 2 for Cabinet), the level and the
    // original size.
    const ByteBuffer state = withCurrentFooter(zlibStreamOf(fits), 1, 5, 32767);
    KlvUniquePtr<CabCompressedBuffer> loaded = CabCompressedBuffer::CreateWithBufferState(state);
    ByteBuffer back;
    loaded->GetOriginalData(back);
    EXPECT_EQ(back, fits);
    const ByteBuffer loadedState = loaded->GetCompressedBufferState();
    // Loading has turned format 1 into 2, while level 5 and the size, 7F FF or 32767 with the high
    // byte first, are carried over.
    EXPECT_EQ(corvane::testing::hexTail(loadedState, 13), "02 00 00 00 05 00 00 7F FF 43 4F 4D 35");
    EXPECT_EQ(std::string(loadedState.begin(), loadedState.begin() + 4), "MSCF");

    // One byte over the limit. The creating call throws, while the trying call below returns false
    // and leaves its argument as it was.
    const ByteBuffer tooLarge = wordyBytes(32768, 5);
    const ByteBuffer large = withCurrentFooter(zlibStreamOf(tooLarge), 1, -1, 32768);
    expectThrowsWith<CPExceptionIncompatibleCompressionFormat>(
        [&] { CabCompressedBuffer::CreateWithBufferState(large); }, 47,
        "Compression data is in Zlib format and the original data size is 32768 bytes. Original "
        "data > 32K (32767) bytes cannot be uncompressed by this class.");
    ByteBuffer untouched = large;
    EXPECT_FALSE(CabCompressedBuffer::TryToUncompressStateData(untouched));
    EXPECT_EQ(untouched, large);

    expectThrowsWith<CPExceptionIncompatibleCompressionFormat>(
        [&] { CabCompressedBuffer::CreateWithBufferState(withCurrentFooter({}, 7, -1, 0)); }, 47,
        "Compression data is in an unrecognized format (7)!");
}

TEST_F(CabCompressedBufferTest, ADamagedZlibStateIsRefusedInsteadOfStoredAsWrongData) {
    const ByteBuffer original = wordyBytes(3000, 6);
    const ByteBuffer stream = zlibStreamOf(original);
    // Every bit of the header, the first and last bytes of the deflate data
    // and the Adler-32 trailer.
    std::vector<std::size_t> bits;
    // 12 bytes at each end give 96 + 96 = 192 single-bit flips. The stream has to be at least 24
    // bytes long, or the two ranges would overlap.
    for (std::size_t bit = 0; bit < 8 * 12; ++bit) {
        bits.push_back(bit);
    }
    for (std::size_t bit = 8 * (stream.size() - 12); bit < 8 * stream.size(); ++bit) {
        bits.push_back(bit);
    }
    int refused = 0;
    for (const std::size_t bit : bits) {
        ByteBuffer damaged = stream;
        damaged[bit / 8] = static_cast<unsigned char>(damaged[bit / 8] ^ (1u << (bit % 8)));
        const ByteBuffer state = withCurrentFooter(damaged, 1, -1, 3000);
        // Either the creation or the later expansion may refuse the state, so both are inside the
        // try block. What must not happen is a load that succeeds with other bytes.
        try {
            KlvUniquePtr<CabCompressedBuffer> loaded =
                CabCompressedBuffer::CreateWithBufferState(state);
            ByteBuffer back;
            loaded->GetOriginalData(back);
            EXPECT_EQ(back, original) << "bit " << bit;
        } catch (const CPExceptionCompression&) {
            ++refused;
        }
        // The non-throwing load gives the original bytes, or false with the
        // state untouched (a failing expansion still raises, as it does there).
        ByteBuffer tried = state;
        try {
            if (CabCompressedBuffer::TryToUncompressStateData(tried)) {
                EXPECT_EQ(tried, original) << "bit " << bit;
            } else {
                EXPECT_EQ(tried, state) << "bit " << bit;
            }
        } catch (const CPExceptionCompression&) {
        }
    }
    // A flip of the header's level bits or of unused deflate bits may still
    // give the original bytes; most flips do not.
    EXPECT_GT(refused, static_cast<int>(bits.size()) / 2);
}

TEST_F(CabCompressedBufferTest, StatesCarryFormatTwoAndTheirLevel) {
    KlvUniquePtr<CabCompressedBuffer> empty =
        CabCompressedBuffer::CreateWithUncompressedData(ByteBuffer(), -1);
    // With no data there is no cabinet either: the state is the 13-byte footer alone, with level
    // -1 as FF FF FF FF and size 0.
    EXPECT_EQ(hexOf(empty->GetCompressedBufferState()), "02 FF FF FF FF 00 00 00 00 43 4F 4D 35");

    // 70000 bytes need three blocks of at most 32768 bytes, so this also covers cabinets of more
    // than one block.
    const ByteBuffer data = wordyBytes(70000, 6);
    KlvUniquePtr<CabCompressedBuffer> stored =
        CabCompressedBuffer::CreateWithUncompressedData(data, 6);
    const ByteBuffer state = stored->GetCompressedBufferState();
    EXPECT_EQ(corvane::testing::hexTail(state, 13).substr(0, 14), "02 00 00 00 06");
    ByteBuffer expanded;
    CabCompressedBuffer::UncompressBuffer(state, expanded); // the footer is not read
    EXPECT_EQ(expanded, data);

    ByteBuffer inPlace = state;
    EXPECT_TRUE(CabCompressedBuffer::TryToUncompressStateData(inPlace));
    EXPECT_EQ(inPlace, data);
    ByteBuffer noFooter = wordyBytes(40, 7);
    const ByteBuffer before = noFooter;
    EXPECT_FALSE(CabCompressedBuffer::TryToUncompressStateData(noFooter));
    EXPECT_EQ(noFooter, before);

    ByteBuffer image;
    stored->GetCompressedData(image);
    // Only the image is passed in, with neither level nor original size, and the data still has to
    // come back whole.
    KlvUniquePtr<CabCompressedBuffer> fromImage =
        CabCompressedBuffer::CreateWithCompressedData(image);
    ByteBuffer again;
    fromImage->GetOriginalData(again);
    EXPECT_EQ(again, data);
    KlvUniquePtr<CompressedBuffer> copy = fromImage->Clone();
    EXPECT_EQ(copy->GetCompressedBufferState(), fromImage->GetCompressedBufferState());
}

TEST_F(CabCompressedBufferTest, AnExpansionOfAnotherSizeThanTheFooterSaysIsRefused) {
    const ByteBuffer data = wordyBytes(5000, 8);
    ByteBuffer cabinet;
    CabCompressedBuffer::CompressBuffer(data, cabinet, -1);
    for (const std::uint32_t claimed : {4999u, 5001u, 9000u}) {
        const ByteBuffer state = withCurrentFooter(cabinet, 2, -1, claimed);
        // Loading accepts the wrong size; it is noticed only when the data is asked for and the
        // expanded length can be compared.
        KlvUniquePtr<CabCompressedBuffer> loaded =
            CabCompressedBuffer::CreateWithBufferState(state);
        ByteBuffer out;
        expectThrowsWith<CPExceptionCompression>(
            [&] { loaded->GetOriginalData(out); }, 49,
            "CabCompressedBuffer::uncompressData(): Uncompressed data size (5000) doesn't match "
            "the expected size of the original data (" +
                std::to_string(claimed) + ")!");
        ByteBuffer untouched = state;
        EXPECT_FALSE(CabCompressedBuffer::TryToUncompressStateData(untouched));
        EXPECT_EQ(untouched, state);
    }
}

TEST_F(CabCompressedBufferTest, AZlibBufferLoadsACabinetStateAsFormatOne) {
    const ByteBuffer data = wordyBytes(100000, 9);
    KlvUniquePtr<CabCompressedBuffer> cabinet =
        CabCompressedBuffer::CreateWithUncompressedData(data, 3);
    KlvUniquePtr<ZlibCompressedBuffer> zlib =
        ZlibCompressedBuffer::CreateWithBufferState(cabinet->GetCompressedBufferState());
    const ByteBuffer state = zlib->GetCompressedBufferState();
    // This direction has no 32767-byte limit: 100000 bytes, 00 01 86 A0 in the footer, come over
    // with level 3 kept and the format changed to 1.
    EXPECT_EQ(corvane::testing::hexTail(state, 13), "01 00 00 00 03 00 01 86 A0 43 4F 4D 35");
    EXPECT_EQ(state[0], 0x78); // a zlib stream
    ByteBuffer back;
    zlib->GetOriginalData(back);
    EXPECT_EQ(back, data);

    // The footer claims format 2 but the bytes are no cabinet. The conversion happens at load, so
    // the creating call itself throws the library's error.
    expectThrowsWith<CPExceptionCompression>(
        [&] {
            ZlibCompressedBuffer::CreateWithBufferState(
                withCurrentFooter(wordyBytes(60, 1), 2, -1, 60));
        },
        49,
        "Cabinet Library returned FALSE from FDIIsCabinet()! Error 2: FDIERROR_NOT_A_CABINET "
        "(Cabinet file does not have the correct format) (err type=0).\r\n");
}

TEST_F(CabCompressedBufferTest, EightThreadsCompressAndExpandAtOnce) {
    std::vector<std::thread> threads;
    // Each thread adds only to its own element, and the vector has its full size before the first
    // thread starts, so no lock is needed.
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &good] {
            for (int round = 0; round < 3; ++round) {
                // Length and seed differ between the threads, from 10000 bytes in thread 0 to
                // 65433 in thread 7, so data mixed up between them would not compare equal.
                const ByteBuffer data = wordyBytes(10000 + 7919 * static_cast<std::size_t>(t),
                                                   static_cast<std::uint32_t>(t * 10 + round));
                KlvUniquePtr<CabCompressedBuffer> stored =
                    CabCompressedBuffer::CreateWithUncompressedData(data, -1);
                ByteBuffer back;
                stored->GetOriginalData(back);
                good[static_cast<std::size_t>(t)] += back == data ? 1 : 0;
            }
        });
    }
    // The counts may be read only after all joins, which also end the threads' use of the table
    // before TearDown looks at it.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(good, std::vector<int>(8, 3));
}

} // namespace
