// CabCompressedBuffer: the compressed buffer whose native format is 2, a
// complete cabinet holding one file, "//Uncompressed-Data//", compressed with
// MSZIP. Compression and expansion run the Cabinet library (FCI, FDI) over
// memory buffers registered in the pseudo-file table, under one process-wide
// section that serialises all Cabinet work (the registered names are fixed,
// so two operations at once would meet each other's files).
//
// A zlib state (format 1) of at most 32767 original bytes loads by wrapping
// its deflate data, as it stands, in a one-block cabinet image (91 + P bytes
// for a zlib stream of P bytes), which FDI expands and FCI compresses again:
//
//   offset  size  field                    value
//   0       4     signature                "MSCF"
//   8       4     cbCabinet                P + 91
//   16      4     coffFiles                44
//   24      2     version                  3, 1
//   26      4     cFolders, cFiles         1, 1
//   36      8     CFFOLDER                 coffCabStart 83, cCFData 1, MSZIP
//   44      16    CFFILE                   cbFile N, offset 0, folder 0,
//                                          date 0x226C, time 0x59BA, attributes 0
//   60      23    name                     "//Uncompressed-Data//", NUL, 0
//   83      8     CFDATA                   csum 0 (none), cbData P, cbUncomp N
//   91      P     payload                  "CK", the stream less its 2-byte header
//   (all other fields 0)
//
// Failures of the library and of the pseudo-files raise CPExceptionCompression
// or CPExceptionFileOperationCompression; the section is left and every object
// of the call destroyed first. An expansion whose size differs from the
// footer's original size raises CPExceptionCompression, as the zlib kind does.
#pragma once

#include "CorvaneExport.h"
#include "compression/CompressedBuffer.h"
#include "text/CriticalResource.h"

class KELVO_API CabCompressedBuffer : public CompressedBuffer {
public:
    // The largest zlib state that converts into this format.
    static constexpr win::LONG kMostConvertibleZlibSize = 32767;

    // An empty buffer: original size 0, the state is the 13-byte footer.
    CabCompressedBuffer();
    CabCompressedBuffer(const CabCompressedBuffer& other);
    CabCompressedBuffer& operator=(const CabCompressedBuffer& other);
    ~CabCompressedBuffer() override;

    // Loaded from a stored state of any footer; a zlib state converts when its
    // original size is at most 32767 bytes and raises otherwise, and raises
    // CPExceptionCompression when its zlib header or Adler-32 does not check.
    static KlvUniquePtr<CabCompressedBuffer> CreateWithBufferState(const ByteBuffer& state);
    static KlvUniquePtr<CabCompressedBuffer> CreateWithUncompressedData(const ByteBuffer& data,
                                                                        int level);
    // From a bare cabinet image without footer: expanded, then stored again
    // at level -1.
    static KlvUniquePtr<CabCompressedBuffer> CreateWithCompressedData(const ByteBuffer& image);
    // Replaces a stored state by its expanded data; false, the bytes
    // untouched, when they do not load or do not expand.
    static bool TryToUncompressStateData(ByteBuffer& state);

    KlvUniquePtr<CompressedBuffer> Clone() const override;
    void Dump(DumpArgs arguments) const override;
    // The cabinet of the data replaces out; the level is not used by MSZIP.
    void CompressData(const unsigned char* data, win::DWORD size, ByteBuffer& out,
                      int level) const override;
    // out becomes exactly the expanded data; raises when its size is not
    // originalSize.
    void UncompressData(const ByteBuffer& compressed, win::LONG originalSize,
                        ByteBuffer& out) const override;
    bool ConvertCompressedDataToNativeFormat(CompressionFormatEnum format, int level,
                                             win::LONG originalSize, ByteBuffer& data,
                                             bool throwOnFailure) const override;

    using CompressedBuffer::GetCompressedData;

    // Writes the cabinet of the data into out from its first byte on.
    static void CompressBuffer(const unsigned char* data, win::DWORD size, ByteBuffer& out,
                               int level);
    static void CompressBuffer(const ByteBuffer& input, ByteBuffer& out, int level);
    // Writes the file of the cabinet at the start of input (bytes after the
    // cabinet, such as a footer, are not read) into out from its first byte
    // on. Only the one file
    // "//Uncompressed-Data//" is expanded; a cabinet of any other is refused.
    static void UncompressBuffer(const ByteBuffer& input, ByteBuffer& out);

    // The process-wide section of all Cabinet work, built on first use and
    // kept to the process's end.
    static CriticalResource& GetCabCompressedBufferResource();

    // Appends the one-block image of a zlib stream of originalSize bytes to
    // out; nothing when the stream or the size passes 65535 bytes.
    void MakeZlibDataLookLikeCabinetData(const ByteBuffer& zlibStream, win::LONG originalSize,
                                         ByteBuffer& out) const;

private:
    struct LevelTag {};
    CabCompressedBuffer(LevelTag, int level);
    explicit CabCompressedBuffer(const ByteBuffer& state);
    CabCompressedBuffer(const ByteBuffer& state, bool& loaded);
};
