/*
 * Compresses and expands byte buffers in zlib format and turns zlib errors into a
 * CPExceptionCompression that names the return code. CompressData and UncompressData do their work
 * in one call and replace what out held. CompressBuffer and UncompressBuffer drive a stream in a
 * loop and append to out, so a caller that wants only the new bytes must pass an empty buffer.
 * Data that arrives as a finished zlib stream or in CAB format is expanded first and then
 * compressed again.
 */
#include "compression/ZlibCompressedBuffer.h"

#include "compression/CabCompressedBuffer.h"
#include "compression/DeflateExpansion.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"
#include "platform/kernel/ZlibStream.h"
#include "text/format/InternalKelvoCP.h"

#include <algorithm>

namespace {

namespace Z = win::ZlibResult;
using Flush = win::ZlibStream::Flush;

#define KELVO_ZLIB_SITE(functionText)                                                              \
    KELVO_THROW_SITE_IN("CPExceptionCompression", functionText, KC_COMPRESS)

// The format needs exactly one %s, which receives the symbolic name of the code, such as
// Z_DATA_ERROR, rather than its number.
[[noreturn]] void raiseZlibFailure(const ThrowSite& site, const char* format, int code) {
    kelvoThrow<CPExceptionCompression>(site, format,
                                       ZlibCompressedBuffer::ConvertZlibReturnCodeToString(code));
}

[[noreturn]] void raiseUnrecognizedFormat(int format) {
    kelvoThrow<CPExceptionIncompatibleCompressionFormat>(
        KELVO_THROW_SITE_IN("CPExceptionIncompatibleCompressionFormat",
                            "ZlibCompressedBuffer::ConvertCompressedDataToNativeFormat",
                            KC_COMPRESS),
        "ZlibCompressedBuffer::ConvertCompressedDataToNativeFormat(): Compression data is in an "
        "unrecognized format (%d)!",
        format);
}

constexpr const char* kDeflateInitFailure =
    "ZlibCompressedBuffer::compressBuffer(): ZLIB returned an error (%s) from deflateInit()!";
constexpr const char* kDeflateFailure =
    "ZlibCompressedBuffer::compressBuffer(): ZLIB returned an error (%s) from deflate()!";
constexpr const char* kDeflateEndFailure =
    "ZlibCompressedBuffer::compressBuffer(): ZLIB returned an error (%s) from deflateEnd()!";
constexpr const char* kInflateInitFailure =
    "ZlibCompressedBuffer::uncompressBuffer(): ZLIB returned an error (%s) from inflateInit()!";
constexpr const char* kInflateFailure =
    "ZlibCompressedBuffer::uncompressBuffer(): ZLIB returned an error (%s) from inflate()!";
constexpr const char* kInflateEndFailure =
    "ZlibCompressedBuffer::uncompressBuffer(): ZLIB returned an error (%s) from inflateEnd()!";
constexpr const char* kCompressFailure =
    "ZlibCompressedBuffer::compressData(): ZLIB returned an error (%s) from compress()!";
constexpr const char* kUncompressFailure =
    "ZlibCompressedBuffer::uncompressData(): ZLIB returned an error (%s) from uncompress()!";

// Settings expand about fourfold; the first room offered to an expansion of
// unknown size, never less than the working window.
std::size_t expansionGuess(std::size_t compressedSize) {
    // An input of 1000 bytes gives 4000 plus the working buffer size. The sum is already at least
    // that size unless the arithmetic wraps around, and then the maximum still yields a usable
    // room.
    return std::max<std::size_t>(4 * compressedSize + ZlibCompressedBuffer::m_skuiWorkingBufferSize,
                                 ZlibCompressedBuffer::m_skuiWorkingBufferSize);
}

// What one inflate call is offered at most (its counts are 32 bits).
constexpr std::size_t kMostRoomAtOnce = std::size_t{1} << 30;

} // namespace

ZlibCompressedBuffer::ZlibCompressedBuffer(int level)
    : CompressedBuffer(ZlibCompressionFormat, level) {}

ZlibCompressedBuffer::ZlibCompressedBuffer(const ByteBuffer& state)
    : CompressedBuffer(ZlibCompressionFormat, -1) {
    InitializeWithCompressedBufferState(state);
}

ZlibCompressedBuffer::ZlibCompressedBuffer(const ZlibCompressedBuffer& other) = default;

ZlibCompressedBuffer& ZlibCompressedBuffer::operator=(const ZlibCompressedBuffer& other) = default;

ZlibCompressedBuffer::~ZlibCompressedBuffer() = default;

KlvUniquePtr<ZlibCompressedBuffer>
ZlibCompressedBuffer::CreateWithBufferState(const ByteBuffer& state) {
    return KlvUniquePtr<ZlibCompressedBuffer>(new ZlibCompressedBuffer(state));
}

KlvUniquePtr<ZlibCompressedBuffer>
ZlibCompressedBuffer::CreateWithUncompressedData(const ByteBuffer& data, int level) {
    KlvUniquePtr<ZlibCompressedBuffer> made(new ZlibCompressedBuffer(level));
    // The object already belongs to the smart pointer here, so an exception from Store releases
    // it.
    made->Store(data);
    return made;
}

KlvUniquePtr<ZlibCompressedBuffer>
ZlibCompressedBuffer::CreateWithCompressedData(const ByteBuffer& zlibStream) {
    // The given stream is checked by expanding it completely, so a damaged one throws before an
    // object exists. The object then compresses the plain bytes afresh at level -1, zlib's
    // default, and its stored bytes can differ from the ones passed in.
    ByteBuffer expanded;
    UncompressBuffer(zlibStream, expanded);
    return CreateWithUncompressedData(expanded, -1);
}

KlvUniquePtr<CompressedBuffer> ZlibCompressedBuffer::Clone() const {
    // The copy is returned through the base type, so callers can duplicate a buffer without
    // knowing its format.
    return KlvUniquePtr<CompressedBuffer>(new ZlibCompressedBuffer(*this));
}

void ZlibCompressedBuffer::Dump(DumpArgs) const {}

void ZlibCompressedBuffer::CompressData(const unsigned char* data, win::DWORD size, ByteBuffer& out,
                                        int level) const {
    // The result is built in a separate buffer, so out keeps its old contents when compression
    // fails. On input, produced tells zlib how much room there is; afterwards it holds the length
    // really written, to which the scratch buffer is cut.
    ByteBuffer scratch(zlibCompressDataScratchSize(size));
    std::uint64_t produced = scratch.size();
    const int result = win::ZlibStream::compress(scratch.data(), produced, data, size, level);
    if (result != Z::kOk) {
        raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::CompressData"), kCompressFailure,
                         result);
    }
    scratch.resize(static_cast<std::size_t>(produced));
    out = std::move(scratch);
}

void ZlibCompressedBuffer::UncompressData(const ByteBuffer& compressed, win::LONG originalSize,
                                          ByteBuffer& out) const {
    // A zero or negative original size counts as 0, so just a stream that expands to nothing is
    // accepted.
    const std::uint64_t expected = originalSize > 0 ? static_cast<std::uint64_t>(originalSize) : 0;
    // One byte more than expected tells "one more" apart from "as expected";
    // never more than the stream could expand to.
    const std::uint64_t room =
        std::min(expected + 1, DeflateExpansion::mostExpandedSize(compressed.size()));
    out.resize(static_cast<std::size_t>(room), 0);
    std::uint64_t produced = room;
    std::uint64_t consumed = compressed.size();
    int result = win::ZlibStream::uncompress(out.data(), produced, compressed.data(), consumed);
    out.resize(static_cast<std::size_t>(produced));
    // With an original size of 100 the room is normally 101 bytes. A stream of 90 or 101 bytes
    // succeeds in zlib but is refused here with both sizes in the message; a longer one runs out
    // of room and is reported below as a data error. In each case out has already been
    // overwritten.
    if (result == Z::kOk && produced != expected) {
        kelvoThrow<CPExceptionCompression>(
            KELVO_ZLIB_SITE("ZlibCompressedBuffer::UncompressData"),
            "ZlibCompressedBuffer::uncompressData(): Uncompressed data size (%ld) doesn't match "
            "the expected size of the original data (%ld)!",
            static_cast<win::LONG>(produced), originalSize);
    }
    if (result != Z::kOk) {
        // zlib's one-shot rules: too little room counts as damaged data too.
        if (result == Z::kBufError) {
            result = Z::kDataError;
        }
        raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::UncompressData"),
                         kUncompressFailure, result);
    }
}

bool ZlibCompressedBuffer::ConvertCompressedDataToNativeFormat(CompressionFormatEnum format,
                                                               int level, win::LONG,
                                                               ByteBuffer& data,
                                                               bool throwOnFailure) const {
    // Data already in zlib format stays untouched, and level has no effect on it.
    if (format == ZlibCompressionFormat) {
        return true;
    }
    if (format != CabCompressionFormat) {
        // The flag decides just how an unknown format is reported. Zlib errors while recompressing
        // CAB data throw whatever its value.
        if (throwOnFailure) {
            raiseUnrecognizedFormat(static_cast<int>(format));
        }
        return false;
    }
    ByteBuffer expanded;
    CabCompressedBuffer::UncompressBuffer(data, expanded);
    // CompressBuffer appends, so the CAB bytes must be gone before the zlib stream is written to
    // the same buffer.
    data.clear();
    CompressBuffer(expanded, data, level);
    return true;
}

void ZlibCompressedBuffer::CompressBuffer(const ByteBuffer& input, ByteBuffer& out, int level) {
    CompressBuffer(input.getLpbyte(), input.getDword(), out, level);
}

// Appends one complete zlib stream to out. The input must not lie inside out, because out can move
// in memory as it grows while the stream is still reading from data.
void ZlibCompressedBuffer::CompressBuffer(const unsigned char* data, win::DWORD size,
                                          ByteBuffer& out, int level) {
    win::ZlibStream stream;
    int result = stream.beginDeflate(level);
    if (result != Z::kOk) {
        raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::CompressBuffer"),
                         kDeflateInitFailure, result);
    }
    ByteBuffer window(m_skuiWorkingBufferSize);
    stream.setInput(data, size);
    stream.setOutput(window.data(), m_skuiWorkingBufferSize);
    // Feeds the input without forcing output, emptying the window after each call so that the next
    // one has room to make progress. For a size of 0 the loop is skipped, and the finishing step
    // alone writes a valid empty stream.
    while (stream.totalIn() != size) {
        result = stream.deflate(Flush::None);
        if (result != Z::kOk) {
            raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::CompressBuffer"),
                             kDeflateFailure, result);
        }
        AppendZStreamOutputAndReset(out, stream, window, m_skuiWorkingBufferSize);
    }
    // Consumed input may still be held inside the compressor, so Finish is needed to flush it and
    // write the end marker. Z_OK means that the window filled before everything was out: it is
    // emptied and Finish is repeated until Z_STREAM_END.
    result = stream.deflate(Flush::Finish);
    while (result == Z::kOk) {
        AppendZStreamOutputAndReset(out, stream, window, m_skuiWorkingBufferSize);
        result = stream.deflate(Flush::Finish);
    }
    if (result != Z::kStreamEnd) {
        raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::CompressBuffer"), kDeflateFailure,
                         result);
    }
    // The call that returned Z_STREAM_END may have left the last bytes in the window; without this
    // step the stream would lose its tail.
    AppendZStreamOutputAndReset(out, stream, window, m_skuiWorkingBufferSize);
    result = stream.end();
    if (result != Z::kOk) {
        raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::CompressBuffer"),
                         kDeflateEndFailure, result);
    }
}

// Expands one zlib stream behind whatever out already holds. Input and out must be different
// buffers, since out is resized while the input is being read.
void ZlibCompressedBuffer::UncompressBuffer(const ByteBuffer& input, ByteBuffer& out) {
    win::ZlibStream stream;
    int result = stream.beginInflate();
    if (result != Z::kOk) {
        raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::UncompressBuffer"),
                         kInflateInitFailure, result);
    }
    stream.setInput(input.getLpbyte(), input.getDword());
    // The stream does not say how much it expands to, so it is expanded
    // straight into out's tail, which starts at a typical expansion of the
    // input and doubles when full: no window to copy from, and few calls
    // into inflate, which works fastest with much room.
    const std::size_t start = out.size();
    std::size_t produced = start;
    std::size_t room = expansionGuess(input.size());
    for (;;) {
        // True on the first pass, so the first room is added here. If the guess is g, the buffer
        // grows by g, then 2g, then 4g, with later steps capped at 1 GiB. Room larger than one
        // call may be offered is used up over several passes before the buffer grows again.
        if (produced == out.size()) {
            out.resize(produced + room);
            room = std::min(2 * room, kMostRoomAtOnce);
        }
        const auto offered = static_cast<std::uint32_t>(
            std::min<std::size_t>(out.size() - produced, kMostRoomAtOnce));
        stream.setOutput(out.data() + produced, offered);
        result = stream.inflate(Flush::None);
        const bool roomFilled = stream.availableOutput() == 0;
        produced += offered - stream.availableOutput();
        // Z_BUF_ERROR is let through because the truncation test below reports it as a data error.
        // On failure out is trimmed to the bytes really produced, so its earlier contents and the
        // partial output remain.
        if (result != Z::kOk && result != Z::kStreamEnd && result != Z::kBufError) {
            out.resize(produced);
            raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::UncompressBuffer"),
                             kInflateFailure, result);
        }
        if (result == Z::kStreamEnd) {
            break;
        }
        // No input left and nothing more held back: the stream was cut before
        // its end marker. What was expanded so far is not the data.
        if (result == Z::kBufError || (stream.availableInput() == 0 && !roomFilled)) {
            out.resize(produced);
            raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::UncompressBuffer"),
                             kInflateFailure, Z::kDataError);
        }
    }
    // The buffer was sized by guesswork, so the unused tail must be cut off or it would pass for
    // data.
    out.resize(produced);
    result = stream.end();
    if (result != Z::kOk) {
        raiseZlibFailure(KELVO_ZLIB_SITE("ZlibCompressedBuffer::UncompressBuffer"),
                         kInflateEndFailure, result);
    }
}

// The number of bytes written is the window size less the room left: a window of 100 with 30 free
// adds its first 70 bytes to out. The whole window is then offered again, so the bytes must be
// copied before the next deflate call overwrites them.
void ZlibCompressedBuffer::AppendZStreamOutputAndReset(ByteBuffer& out, win::ZlibStream& stream,
                                                       ByteBuffer& window, win::DWORD windowSize) {
    const win::DWORD room = stream.availableOutput();
    if (room != windowSize) {
        out.appendLpbyte(window.data(), windowSize - room);
    }
    stream.setOutput(window.data(), windowSize);
}

CXString ZlibCompressedBuffer::ConvertZlibReturnCodeToString(int code) {
    switch (code) {
    case Z::kOk:
        return CXString(u"Z_OK");
    case Z::kStreamEnd:
        return CXString(u"Z_STREAM_END");
    case Z::kNeedDict:
        return CXString(u"Z_NEED_DICT");
    case Z::kErrno:
        return CXString(u"Z_ERRNO");
    case Z::kStreamError:
        return CXString(u"Z_STREAM_ERROR");
    case Z::kDataError:
        return CXString(u"Z_DATA_ERROR");
    case Z::kMemError:
        return CXString(u"Z_MEM_ERROR");
    case Z::kBufError:
        return CXString(u"Z_BUF_ERROR");
    case Z::kVersionError:
        return CXString(u"Z_VERSION_ERROR");
    default:
        // An unknown code keeps its number in the text, so 7 becomes "<Unrecognized ZLIB Return
        // Code 7>" and the error message still shows what was returned.
        return InternalKelvoCP::formatToCXString("<Unrecognized ZLIB Return Code %d>", code);
    }
}
