// ZlibCompressedBuffer: the compressed buffer whose native format is 1, one
// zlib stream (zlib header, deflate data, Adler-32 trailer), the kind stored
// settings are kept in. It also compresses whole byte buffers with zlib's
// streaming interface through a 16384-byte window, expands them straight into
// the output, and names zlib's return codes.
//
// Every zlib failure raises CPExceptionCompression with the code's name in its
// message; a zlib stream that ends before its end marker is such a failure
// (Z_DATA_ERROR), never a shorter result. A Cabinet state (format 2) loads
// through the Cabinet kind's expansion (CabCompressedBuffer::UncompressBuffer)
// and is compressed again with zlib; a stored format other than 1 or 2 raises
// CPExceptionIncompatibleCompressionFormat.
#pragma once

#include "CorvaneExport.h"
#include "compression/CompressedBuffer.h"
#include "text/CXString.h"

namespace win {
class ZlibStream;
}

// The scratch size CompressData gives compress2 for size bytes (size + 13 +
// size / 100, in unsigned 32-bit arithmetic): never less than zlib's own
// compressBound, unless the sum wraps past 32 bits.
constexpr win::DWORD zlibCompressDataScratchSize(win::DWORD size) noexcept {
    return size + 13 + size / 100;
}

class KELVO_API ZlibCompressedBuffer : public CompressedBuffer {
public:
    // The output window of the streaming functions, in bytes.
    static constexpr win::DWORD m_skuiWorkingBufferSize = 16384;

    // An empty buffer: original size 0, the state is the 13-byte footer.
    explicit ZlibCompressedBuffer(int level = -1);
    ZlibCompressedBuffer(const ZlibCompressedBuffer& other);
    ZlibCompressedBuffer& operator=(const ZlibCompressedBuffer& other);
    ~ZlibCompressedBuffer() override;

    // Level -1, loaded from a stored state of any footer form and format 1 or
    // 2; the state then ends in a "COM5" footer of format 1.
    static KlvUniquePtr<ZlibCompressedBuffer> CreateWithBufferState(const ByteBuffer& state);
    static KlvUniquePtr<ZlibCompressedBuffer> CreateWithUncompressedData(const ByteBuffer& data,
                                                                         int level);
    // From one bare zlib stream without footer: expanded, then stored again
    // at level -1.
    static KlvUniquePtr<ZlibCompressedBuffer>
    CreateWithCompressedData(const ByteBuffer& zlibStream);

    KlvUniquePtr<CompressedBuffer> Clone() const override;
    void Dump(DumpArgs arguments) const override;
    // compress2 into a scratch buffer of zlibCompressDataScratchSize(size)
    // bytes; out is replaced by exactly the produced bytes.
    void CompressData(const unsigned char* data, win::DWORD size, ByteBuffer& out,
                      int level) const override;
    // uncompress2 of the whole state into out; the footer after the stream is
    // not read. The room is one byte more than originalSize, so that a stream
    // of one byte more (or of any fewer) raises the size message; a stream
    // longer still needs more room than it has, which zlib's one-shot rules
    // count as Z_DATA_ERROR.
    void UncompressData(const ByteBuffer& compressed, win::LONG originalSize,
                        ByteBuffer& out) const override;
    // Format 1 is kept; format 2 is expanded by the Cabinet kind and
    // compressed again with level.
    bool ConvertCompressedDataToNativeFormat(CompressionFormatEnum format, int level,
                                             win::LONG originalSize, ByteBuffer& data,
                                             bool throwOnFailure) const override;

    using CompressedBuffer::GetCompressedData;

    // Append one complete zlib stream of the input to out (not cleared).
    static void CompressBuffer(const unsigned char* data, win::DWORD size, ByteBuffer& out,
                               int level);
    static void CompressBuffer(const ByteBuffer& input, ByteBuffer& out, int level);
    // Appends the expansion of the zlib stream at the start of input to out
    // (not cleared); bytes after the stream's end are ignored. On a failure
    // out keeps what was appended before it.
    static void UncompressBuffer(const ByteBuffer& input, ByteBuffer& out);

    // "Z_OK", "Z_STREAM_END", ... or "<Unrecognized ZLIB Return Code n>".
    static CXString ConvertZlibReturnCodeToString(int code);

private:
    explicit ZlibCompressedBuffer(const ByteBuffer& state);

    // Appends what the stream produced into the window to out, then points the
    // stream's output at the whole window again.
    static void AppendZStreamOutputAndReset(ByteBuffer& out, win::ZlibStream& stream,
                                            ByteBuffer& window, win::DWORD windowSize);
};
