// CompressedBuffer: the abstract holder of one compressed block of data and of
// what is needed to expand it again. Its whole state is one byte sequence, the
// compressed bytes followed by a footer, and that sequence is what callers
// store and load. The concrete kinds supply the compressor, the expander and
// the conversion of data stored in another kind's format; loading converts a
// state into the loading object's own format.
//
// The footer is the one big-endian structure of the stored formats. Written
// (13 bytes, at the very end of the state):
//
//   offset  size  field
//   0       1     format (CompressionFormatEnum)
//   1       4     level, signed, big-endian (-1 is FF FF FF FF)
//   5       4     original size, big-endian
//   9       4     "COM5"
//
// Read as well: "COM4" (12 bytes: level, original size, "COM4"; format zlib)
// and "COMP" (8 bytes: original size, "COMP"; format zlib, level -1).
//
// A state without a readable footer raises
// CPExceptionMissingOrBadCompressedBufferFooter; the failures of the concrete
// compressor, expander and conversion pass through unchanged.
#pragma once

#include "CorvaneExport.h"
#include "errors/DumpArgs.h"
#include "platform/WinTypes.h"
#include "text/memory/KlvUniquePtr.h"
#include "values/ByteBuffer.h"

class KELVO_API CompressedBuffer {
public:
    // Stored as one byte in the footer; a loaded footer may hold any byte.
    enum CompressionFormatEnum : unsigned char {
        ZlibCompressionFormat = 1, // one zlib stream
        CabCompressionFormat = 2,  // a one-block Cabinet image, MSZIP
    };

    // The three footer signatures; only the first four characters count.
    static const char m_skrchSignatureBytes[5];   // "COM5"
    static const char m_skrchSignatureBytes40[5]; // "COM4"
    static const char m_skrchSignatureBytes37[5]; // "COMP"

    virtual ~CompressedBuffer();
    // A deep copy of the same concrete kind.
    virtual KlvUniquePtr<CompressedBuffer> Clone() const = 0;
    // Writes nothing.
    virtual void Dump(DumpArgs arguments) const;
    // Writes the compressed form of the bytes into out from its first byte on.
    virtual void CompressData(const unsigned char* data, win::DWORD size, ByteBuffer& out,
                              int level) const = 0;
    // Fills out, already sized to originalSize, with the expanded data. The
    // compressed input is the whole state, footer included: the expander stops
    // at the end of its own stream.
    virtual void UncompressData(const ByteBuffer& compressed, win::LONG originalSize,
                                ByteBuffer& out) const = 0;
    // Turns data compressed in the stored format (footer removed) into this
    // kind's own format in place. False, or an exception with the throw flag
    // set, when it cannot.
    virtual bool ConvertCompressedDataToNativeFormat(CompressionFormatEnum format, int level,
                                                     win::LONG originalSize, ByteBuffer& data,
                                                     bool throwOnFailure) const = 0;

    ByteBuffer GetCompressedBufferState() const { return m_state; }
    win::DWORD GetCompressedBufferStateDword() const noexcept { return m_state.getDword(); }
    win::DWORD GetCompressedBufferStateSize() const noexcept { return m_state.getDword(); }
    // The first state byte, or null for an empty state; valid until the
    // object changes.
    const unsigned char* GetCompressedBufferStateLpbyte() const noexcept {
        return m_state.getLpbyte();
    }
    win::LONG GetOriginalDataSize() const noexcept { return m_originalSize; }

    // Compresses and keeps the data; level and format stay as they are. Empty
    // data leaves the 13-byte state of original size 0.
    void Store(const ByteBuffer& data);
    void Store(const unsigned char* data, win::DWORD size);
    // Replaces out with the expanded data; empty when the original size is
    // below 1, without running the expander.
    void GetOriginalData(ByteBuffer& out) const;

protected:
    CompressedBuffer(CompressionFormatEnum format, int level);
    CompressedBuffer(const CompressedBuffer& other) = default;
    CompressedBuffer& operator=(const CompressedBuffer& other) = default;

    // Replaces out with the compressed bytes alone (the state less its last
    // 13 bytes).
    void GetCompressedData(ByteBuffer& out) const;

    // Loads a stored state: reads its footer, converts the data into this
    // kind's format and ends the state in a current footer. The original size
    // and level are taken from the footer before the conversion runs.
    void InitializeWithCompressedBufferState(const ByteBuffer& state);
    // The same, answering false where the other throws for the footer or the
    // conversion.
    bool TryToInitializeWithCompressedBufferState(const ByteBuffer& state);

private:
    bool LoadState(const ByteBuffer& state, bool throwOnFailure);
    void AddFooterInfo(win::LONG originalSize, int level, CompressionFormatEnum format);
    bool GetFooterInfo(const ByteBuffer& state, win::LONG& originalSize, int& level,
                       CompressionFormatEnum& format, unsigned int& footerSize,
                       bool throwOnFailure) const;
    win::DWORD GetSizeOfFooterInfo() const noexcept { return 13; }
    win::DWORD GetSizeOf40FooterInfo() const noexcept { return 12; }
    win::DWORD GetSizeOf37FooterInfo() const noexcept { return 8; }

    ByteBuffer m_state;
    win::LONG m_originalSize = 0;
    int m_level = -1;
    CompressionFormatEnum m_format;
};
