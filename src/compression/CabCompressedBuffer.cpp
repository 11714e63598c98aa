/*
 * Turns byte buffers into one-file cabinets and back by giving the Cabinet contexts two memory
 * files under fixed names. The static CompressBuffer and UncompressBuffer do the library work, and
 * the factories, the instance methods and the zlib conversion are layered on them. Both take the
 * Cabinet section first, then build the files and the context, and register the files before the
 * context starts, because the library finds them by name. A zlib state is wrapped as a cabinet,
 * expanded, checked against its own header and checksum, and only then compressed again in place
 * of the old data.
 */
#include "compression/CabCompressedBuffer.h"

#include "compression/CabBufferAsFile.h"
#include "compression/CabCompressionContext.h"
#include "compression/CabDecompressionContext.h"
#include "compression/CabPseudoFileTable.h"
#include "errors/ExceptionClasses.h"
#include "errors/ReportedThrow.h"

#include <algorithm>
#include <cstring>

namespace {

// The name of the plain side: source when compressing, destination when expanding. It also becomes
// the file entry inside the cabinet, so it must stay equal to kName in
// MakeZlibDataLookLikeCabinetData, or a wrapped zlib stream would not match the one file that
// expansion accepts. The string is never deleted, so it stays usable while other statics are
// destroyed at exit.
const CXString& uncompressedDataName() {
    static const CXString* name = new CXString(u"//Uncompressed-Data//");
    return *name;
}

// The name of the cabinet itself: destination when compressing, source when expanding.
const CXString& compressedDataName() {
    static const CXString* name = new CXString(u"//Compressed-Data//");
    return *name;
}

// Both files of one operation, registered not owned, source first.
void registerBoth(CabAbstractFile& source, CabAbstractFile& destination) {
    // The table's lock spans both calls, so a thread that takes it cannot find one file registered
    // without the other. The callers already hold the Cabinet section here; keep that order, since
    // taking the two in reverse elsewhere could deadlock.
    CriticalResource::Lock hold(CabPseudoFileTable::Lock());
    CabPseudoFileTable::Register(&source, false);
    CabPseudoFileTable::Register(&destination, false);
}

// Cabinet fields are little-endian, so the low byte goes first whatever the machine: 0x226C is
// written as 6C 22. Bits above the lower 16 are dropped without a check, so the caller keeps the
// value within 65535.
void putU16(ByteBuffer& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

void putU32(ByteBuffer& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

// RFC 1950's Adler-32 of the bytes.
std::uint32_t adler32Of(const ByteBuffer& bytes) {
    constexpr std::uint32_t kBase = 65521;
    // 5552 bytes is the most that the sums can take before they could pass 32 bits.
    constexpr std::size_t kRun = 5552;
    // Starting a at 1 makes an empty buffer give 1, not 0. For the single byte 0x61, a and b both
    // become 98 and the result is 0x00620062.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kRun) {
        const std::size_t end = std::min(bytes.size(), at + kRun);
        for (std::size_t i = at; i < end; ++i) {
            a += bytes[i];
            b += a;
        }
        // Reducing once per run gives the same remainders as reducing after each byte. It leaves
        // both sums below 65521 for the next run, and lets b fit the upper 16 bits of the result.
        a %= kBase;
        b %= kBase;
    }
    return b << 16 | a;
}

// The one-block image replaces the zlib header with "CK", and MSZIP reads no
// trailer, so the expansion checks neither: a damaged stream would expand to
// wrong bytes without a word. Both are checked here against what came out.
bool isZlibStreamOf(const ByteBuffer& stream, const ByteBuffer& expanded) {
    // Two header bytes and four checksum bytes are needed; the test also keeps the trailer pointer
    // below inside the buffer.
    if (stream.size() < 6) {
        return false;
    }
    const unsigned cmf = stream[0];
    const unsigned flg = stream[1];
    // Method 8 is deflate, a window nibble up to 7 means at most 32K, bit 0x20 would announce a
    // preset dictionary, and the two bytes read as one big-endian number must divide by 31. The
    // common pair 78 9C passes: 0x789C is 30876, which is 31 times 996.
    const bool headerIsDeflate =
        (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf << 8 | flg) % 31 == 0;
    // Zlib stores its checksum big-endian, unlike the cabinet fields. It is read from the last
    // four bytes, so the stream must end exactly there, with no footer or padding after it.
    const unsigned char* trailer = stream.data() + stream.size() - 4;
    const std::uint32_t stored = std::uint32_t{trailer[0]} << 24 | std::uint32_t{trailer[1]} << 16 |
                                 std::uint32_t{trailer[2]} << 8 | trailer[3];
    return headerIsDeflate && stored == adler32Of(expanded);
}

[[noreturn]] void raiseIncompatible(const char* format, win::LONG first, win::LONG second) {
    kelvoThrow<CPExceptionIncompatibleCompressionFormat>(
        KELVO_THROW_SITE_IN("CPExceptionIncompatibleCompressionFormat",
                            "CabCompressedBuffer::ConvertCompressedDataToNativeFormat",
                            KC_COMPRESS),
        format, first, second);
}

} // namespace

CabCompressedBuffer::CabCompressedBuffer() : CompressedBuffer(CabCompressionFormat, -1) {}

CabCompressedBuffer::CabCompressedBuffer(LevelTag, int level)
    : CompressedBuffer(CabCompressionFormat, level) {}

CabCompressedBuffer::CabCompressedBuffer(const ByteBuffer& state)
    : CompressedBuffer(CabCompressionFormat, -1) {
    // Loading runs in this body, not in the base constructor, because only from here on do virtual
    // calls made by base code reach this class's overrides.
    InitializeWithCompressedBufferState(state);
}

CabCompressedBuffer::CabCompressedBuffer(const ByteBuffer& state, bool& loaded)
    : CompressedBuffer(CabCompressionFormat, -1) {
    // A constructor has no result, so the outcome goes out through loaded; the caller must look at
    // it before using the object.
    loaded = TryToInitializeWithCompressedBufferState(state);
}

CabCompressedBuffer::CabCompressedBuffer(const CabCompressedBuffer& other) = default;

CabCompressedBuffer& CabCompressedBuffer::operator=(const CabCompressedBuffer& other) = default;

CabCompressedBuffer::~CabCompressedBuffer() = default;

CriticalResource& CabCompressedBuffer::GetCabCompressedBufferResource() {
    static CriticalResource* resource = new CriticalResource;
    return *resource;
}

KlvUniquePtr<CabCompressedBuffer>
CabCompressedBuffer::CreateWithBufferState(const ByteBuffer& state) {
    return KlvUniquePtr<CabCompressedBuffer>(new CabCompressedBuffer(state));
}

KlvUniquePtr<CabCompressedBuffer>
CabCompressedBuffer::CreateWithUncompressedData(const ByteBuffer& data, int level) {
    KlvUniquePtr<CabCompressedBuffer> made(new CabCompressedBuffer(LevelTag{}, level));
    made->Store(data);
    return made;
}

KlvUniquePtr<CabCompressedBuffer>
CabCompressedBuffer::CreateWithCompressedData(const ByteBuffer& image) {
    ByteBuffer expanded;
    UncompressBuffer(image, expanded);
    return CreateWithUncompressedData(expanded, -1);
}

bool CabCompressedBuffer::TryToUncompressStateData(ByteBuffer& state) {
    bool loaded = false;
    const CabCompressedBuffer local(state, loaded);
    if (!loaded) {
        return false;
    }
    // The data expands into a separate buffer, and state is replaced only by the final move, so an
    // expansion that fails half way leaves the caller's bytes as they were.
    ByteBuffer expanded;
    try {
        local.GetOriginalData(expanded);
    } catch (...) {
        return false;
    }
    state = std::move(expanded);
    return true;
}

KlvUniquePtr<CompressedBuffer> CabCompressedBuffer::Clone() const {
    return KlvUniquePtr<CompressedBuffer>(new CabCompressedBuffer(*this));
}

void CabCompressedBuffer::Dump(DumpArgs) const {}

void CabCompressedBuffer::CompressData(const unsigned char* data, win::DWORD size, ByteBuffer& out,
                                       int level) const {
    // An older, longer state must not stay behind the new cabinet.
    out.clear();
    // The data is read after out has been emptied and while out is being written, so it must not
    // point into out.
    CompressBuffer(data, size, out, level);
}

void CabCompressedBuffer::UncompressData(const ByteBuffer& compressed, win::LONG originalSize,
                                         ByteBuffer& out) const {
    // The size that out arrives with serves only as a capacity hint: a caller that sizes it to the
    // expected length saves reallocations while the cabinet is expanded. As out is cleared before
    // compressed is read, the two must be different buffers.
    const std::size_t room = out.size();
    out.clear();
    out.reserve(room);
    UncompressBuffer(compressed, out);
    // A negative original size counts as 0, which avoids a huge value in the unsigned comparison;
    // the message still shows the size as given.
    const win::LONG expected = originalSize > 0 ? originalSize : 0;
    if (out.size() != static_cast<std::size_t>(expected)) {
        const auto produced = static_cast<win::LONG>(out.size());
        kelvoThrow<CPExceptionCompression>(
            KELVO_THROW_SITE_IN("CPExceptionCompression", "CabCompressedBuffer::UncompressData",
                                KC_COMPRESS),
            "CabCompressedBuffer::uncompressData(): Uncompressed data size (%ld) doesn't match "
            "the expected size of the original data (%ld)!",
            produced, originalSize);
    }
}

// Data that is already a cabinet is accepted untouched. A small zlib stream is converted in place,
// and what remains is refused, with false or an exception as throwOnFailure says.
bool CabCompressedBuffer::ConvertCompressedDataToNativeFormat(CompressionFormatEnum format,
                                                              int level, win::LONG originalSize,
                                                              ByteBuffer& data,
                                                              bool throwOnFailure) const {
    if (format == CabCompressionFormat) {
        return true;
    }
    if (format == ZlibCompressionFormat && originalSize <= kMostConvertibleZlibSize) {
        ByteBuffer image;
        MakeZlibDataLookLikeCabinetData(data, originalSize, image);
        ByteBuffer expanded;
        UncompressBuffer(image, expanded);
        if (!isZlibStreamOf(data, expanded)) {
            if (!throwOnFailure) {
                return false;
            }
            kelvoThrow<CPExceptionCompression>(
                KELVO_THROW_SITE_IN("CPExceptionCompression",
                                    "CabCompressedBuffer::ConvertCompressedDataToNativeFormat",
                                    KC_COMPRESS),
                "Compression data is in Zlib format and fails its header or Adler-32 check!");
        }
        // The old stream is given up only now, after the expanded bytes have passed the check, so
        // a failed check leaves data unchanged.
        data.clear();
        CompressBuffer(expanded, data, level);
        return true;
    }
    if (!throwOnFailure) {
        return false;
    }
    // A zlib format can get this far only with an original size above the limit, for example
    // 32768, since the branch above returns or throws for smaller ones.
    if (format == ZlibCompressionFormat) {
        raiseIncompatible("Compression data is in Zlib format and the original data size is %ld "
                          "bytes. Original data > 32K (%ld) bytes cannot be uncompressed by this "
                          "class.",
                          originalSize, kMostConvertibleZlibSize);
    }
    kelvoThrow<CPExceptionIncompatibleCompressionFormat>(
        KELVO_THROW_SITE_IN("CPExceptionIncompatibleCompressionFormat",
                            "CabCompressedBuffer::ConvertCompressedDataToNativeFormat",
                            KC_COMPRESS),
        "Compression data is in an unrecognized format (%d)!", static_cast<int>(format));
}

void CabCompressedBuffer::MakeZlibDataLookLikeCabinetData(const ByteBuffer& zlibStream,
                                                          win::LONG originalSize,
                                                          ByteBuffer& out) const {
    const std::size_t payload = zlibStream.size();
    // Both sizes must fit the 16-bit cbData and cbUncomp fields, and the stream needs the two
    // header bytes that are skipped below. Otherwise out stays as it came, so the caller has to
    // cope with an image that was not written.
    if (payload < 2 || payload > 65535 || originalSize < 0 || originalSize > 65535) {
        return;
    }
    const auto p = static_cast<std::uint32_t>(payload);
    const auto n = static_cast<std::uint32_t>(originalSize);
    for (const char signature : {'M', 'S', 'C', 'F'}) {
        out.push_back(static_cast<unsigned char>(signature));
    }
    putU32(out, 0);      // reserved1
    // 91 is the sum of header 36, CFFOLDER 8, CFFILE 16, name 23 and CFDATA 8. The payload is p
    // bytes long because "CK" takes the place of the two zlib header bytes: a stream of 100 bytes
    // makes a cabinet of 191.
    putU32(out, p + 91); // cbCabinet
    putU32(out, 0);      // reserved2
    putU32(out, 44);     // coffFiles
    putU32(out, 0);      // reserved3
    out.push_back(3);    // versionMinor
    out.push_back(1);    // versionMajor
    putU16(out, 1);      // cFolders
    putU16(out, 1);      // cFiles
    putU16(out, 0);      // flags
    putU16(out, 0);      // setID
    putU16(out, 0);      // iCabinet
    putU32(out, 83);     // CFFOLDER coffCabStart
    putU16(out, 1);      // cCFData
    putU16(out, 1);      // typeCompress: MSZIP
    putU32(out, n);      // CFFILE cbFile
    putU32(out, 0);      // uoffFolderStart
    putU16(out, 0);      // iFolder
    putU16(out, 0x226C); // date: 12 March 1997
    putU16(out, 0x59BA); // time: 11:13:52
    putU16(out, 0);      // attribs
    // The 21 characters, their NUL and the extra zero make 23 bytes, which puts CFDATA at 44 + 16
    // + 23 = 83, the coffCabStart written above. A name of another length would change both 83 and
    // 91.
    static constexpr char kName[] = "//Uncompressed-Data//";
    out.insert(out.end(), kName, kName + sizeof kName); // with its NUL
    out.push_back(0);
    putU32(out, 0); // CFDATA csum: none
    putU16(out, p); // cbData
    putU16(out, n); // cbUncomp
    out.push_back('C');
    out.push_back('K');
    // The Adler-32 trailer travels along inside the payload and is counted in cbData. Deflate
    // marks its own end, so the decoder does not need those four bytes.
    out.insert(out.end(), zlibStream.begin() + 2, zlibStream.end());
}

void CabCompressedBuffer::CompressBuffer(const ByteBuffer& input, ByteBuffer& out, int level) {
    CompressBuffer(input.getLpbyte(), input.getDword(), out, level);
}

void CabCompressedBuffer::CompressBuffer(const unsigned char* data, win::DWORD size,
                                         ByteBuffer& out, int) {
    // An empty file is still a file: its buffer must not look missing.
    static constexpr unsigned char kNoBytes[1] = {0};
    // Declared first, so it is released last, after the context and both files are gone. The
    // context comes after the files for a like reason: its destructor may still call back into
    // them.
    CriticalResource::Lock hold(GetCabCompressedBufferResource());
    // Null data means an empty file whatever size says: null with size 10 is stored as 0 bytes.
    CabBufferAsFile source(uncompressedDataName(), data != nullptr ? data : kNoBytes,
                           data != nullptr ? size : 0, nullptr);
    CabBufferAsFile destination(compressedDataName(), &out, nullptr);
    CabCompressionContext context(&source, &destination);
    registerBoth(source, destination);
    context.CreateCabinet();
}

void CabCompressedBuffer::UncompressBuffer(const ByteBuffer& input, ByteBuffer& out) {
    static constexpr unsigned char kNoBytes[1] = {0};
    CriticalResource::Lock hold(GetCabCompressedBufferResource());
    CabBufferAsFile source(compressedDataName(), input.empty() ? kNoBytes : input.data(),
                           input.getDword(), nullptr);
    CabBufferAsFile destination(uncompressedDataName(), &out, nullptr);
    CabDecompressionContext context(&source, &destination);
    // Registration has to come before OpenCabinetContext, since the library's callbacks can reach
    // a file only through the table.
    registerBoth(source, destination);
    context.OpenCabinetContext();
    context.ValidateCabinet();
    context.DecompressCabinetFile();
    context.CloseCabinetContext(true);
}
