// ZipDataReader: reads a ZIP file (an XPS spool file above all) strictly front
// to back by its local file headers, never by the central directory, so that
// a file still being written can be read while it grows. It hands out one
// entry at a time: its name, its size and, on request, its bytes. Results are
// HRESULT values; nothing is thrown:
//
//   S_OK        done
//   S_FALSE     the current entry is known to be empty; nothing was read
//   E_FAIL      no file, no current entry, bad or unsupported header or
//               method, seek failure, inflate error, data that disagrees
//               with the sizes or the CRC-32 its header or descriptor gives
//   E_PENDING   the data ran out before the end of the current entry was found
//
// Local file header (little-endian, offsets from the header start):
//
//   0  4  signature 0x04034b50        14  4  CRC-32
//   4  2  version needed (45: ZIP64)  18  4  compressed size
//   6  2  flags (bit 3: descriptor)   22  4  uncompressed size
//   8  2  method (0, 8; 9 refused)    26  2  name length n
//  10  2  DOS time                    28  2  extra-field length m
//  12  2  DOS date                    30  n  name (UTF-8), then m extra bytes
//
// A ZIP64 entry whose header sizes are 0xFFFFFFFF takes them from its ZIP64
// extra field (tag 1). With flags bit 3 the sizes follow the data in a data
// descriptor: an optional signature 0x08074b50, the CRC-32 (4) and both sizes
// (4 bytes each, 8 for ZIP64), so 12 or 16 bytes, 20 or 24 for ZIP64. A stored
// entry with a descriptor ends where a plausible header begins behind a
// descriptor that agrees with the data before it (both sizes its length, the
// CRC-32 its CRC); a deflated entry ends where its deflate data ends, and
// never expands past the size its header declares.
//
// A failed header read leaves the position at that header, so a later
// MoveToNextFile tries the same place again; a failed or pending data step
// leaves the position at the data start and the entry current. A short read
// is retried through IXZipDataReaderCallbacks::IsDataComplete, at most 10000
// times for one MoveToNextFile or GetContentsOfCurrentFile. A step that ran
// out of data remembers how far it got, so a retry goes on from there.
#pragma once

#include "CorvaneExport.h"
#include "compression/IXZipDataReaderCallbacks.h"
#include "compression/ZipLocalFileData.h"
#include "platform/WinError.h"
#include "platform/WinTypes.h"
#include "platform/kernel/FileTypes.h"
#include "text/CXString.h"
#include "values/ByteBuffer.h"

#include <cstdint>
#include <memory>

class ZipEntryProgress;

class KELVO_API ZipDataReader {
public:
    static constexpr std::uint32_t kDataDescriptorSignature = 0x08074b50;
    static constexpr std::uint32_t kCentralDirectorySignature = 0x02014b50;
    // Bytes read at a time while looking for an entry's end.
    static constexpr win::DWORD kInputChunkSize = 4096;
    // The inflate output window.
    static constexpr win::DWORD kOutputWindowSize = 65536;
    // Short reads retried through the callbacks in one operation.
    static constexpr int kMostReadAttempts = 10000;

    // Opens the file for reading, sharing read, write and delete; a failed
    // open is not reported here: every later call answers E_FAIL. The
    // callbacks object (may be null) is not owned.
    ZipDataReader(const win::WCHAR* path, IXZipDataReaderCallbacks* callbacks);
    virtual ~ZipDataReader();
    ZipDataReader(const ZipDataReader&) = delete;
    ZipDataReader& operator=(const ZipDataReader&) = delete;

    // Passes the current entry's data if it was not read, then reads the next
    // local header; sets name and (when given) the header's uncompressed size.
    win::HRESULT MoveToNextFile(CXString& name, int* uncompressedSize);
    // Reads the current entry's data to its end; with a buffer the bytes
    // replace its contents, with null they are only skipped.
    win::HRESULT GetContentsOfCurrentFile(ByteBuffer* contents);
    // The current name's extension, lower-cased, is one of the font and
    // bitmap extensions of XPS packages (.odttf, .ttf, .png, .tiff, ...).
    bool IsCurrentFileAFontOrBitmapResource() const;

protected:
    win::HRESULT MoveToEndOfCurrentFile();
    win::HRESULT GetCurrentFilePosition(win::LARGE_INTEGER& position);
    win::HRESULT SetCurrentFilePosition(win::LARGE_INTEGER distance, win::DWORD moveMethod);
    win::HRESULT SetCurrentFilePosition(int distance, win::DWORD moveMethod);
    // At most count bytes, short reads retried through the callbacks; the
    // flag changes nothing.
    ByteBuffer ReadBytes(win::DWORD count, bool flag);
    // One read of count bytes without retry.
    ByteBuffer ReadBytes_Private(win::DWORD count, bool flag);
    // ReadBytes from offset bytes past the position; the position is kept.
    ByteBuffer PeekBytesFrom(std::int64_t offset, win::DWORD count, bool flag);
    // 30 bytes that may begin a local or central directory header.
    static bool DoSanityCheckOnPossibleHeader(const unsigned char* bytes);
    // bytes: at least 28 bytes ending where the next header's signature begins.
    win::DWORD DetermineDataDescriptorLength(const unsigned char* bytes) const;
    static bool hasZip64ExtraField(const ByteBuffer& extra);
    // The length of the descriptor before the next header, bytes starting 28
    // bytes before its signature and dataEnd bytes after the data start: the
    // form whose sizes (and CRC-32, when the data is kept) are the data's,
    // else 0 (the signature does not end the data).
    win::DWORD descriptorLengthEndingData(const unsigned char* bytes, std::uint64_t dataEnd) const;
    win::HRESULT TryToReadLocalFileHeader();
    win::HRESULT MoveToEndOfCurrentFileIfUncompressed_helper(ByteBuffer* contents);
    win::HRESULT MoveToEndOfCurrentFileIfCompressed_helper(ByteBuffer* contents);
    void AppendZStreamOutputAndReset(win::DWORD produced);

private:
    win::HRESULT readHeaderFields(const ByteBuffer& header);
    win::HRESULT readNameAndExtraField();
    bool takeZip64Sizes(const ByteBuffer& extra);
    win::HRESULT passCurrentData();
    win::HRESULT findEndOfData(std::int64_t dataStart, ByteBuffer* contents);
    // Takes the descriptor when it agrees with the data found; E_FAIL if not.
    win::HRESULT readDataDescriptor();
    // The data found against the sizes and CRC-32 known for it: E_FAIL when
    // they differ (the CRC is checked only on data that is kept).
    win::HRESULT checkDataAgainstHeader();
    bool keptDataHasCrc(std::uint32_t crc) const;
    win::HRESULT readStoredBySize(ByteBuffer* contents);
    win::HRESULT scanStoredForNextHeader(ByteBuffer* contents);
    // The scan ran out of data: a retry resumes at resumeOffset.
    win::HRESULT pauseScanAt(std::uint64_t resumeOffset);
    // A signature at signatureStart (the file read up to readEnd, both from
    // the data start): S_OK when it ends the data, S_FALSE when it does not,
    // E_PENDING when too few bytes follow it to tell.
    win::HRESULT checkCandidate(std::uint64_t signatureStart, std::uint64_t readEnd);
    // Begins (or starts over) the inflate stream of the current entry and
    // gives it its first output room.
    win::HRESULT beginInflating();
    // Points an in-place stream at the rest of the entry's buffer, grown
    // first when it is full.
    void offerRoomInPlace();
    win::HRESULT inflateToEnd();
    // ReadBytes and ReadBytes_Private into a buffer whose memory is reused.
    void readInto(ByteBuffer& bytes, win::DWORD count);
    void readOnceInto(ByteBuffer& bytes, win::DWORD count);
    win::HRESULT seekTo(std::int64_t position);
    std::int64_t currentPosition();

    CXString m_filePath;
    IXZipDataReaderCallbacks* m_callbacks;
    win::HANDLE m_file;
    int m_localHeadersRead = 0;
    ZipLocalFileData m_current;
    std::uint64_t m_bytesConsumed = 0;
    std::uint64_t m_bytesProduced = 0;
    // The last answer of IsDataComplete (0 until asked).
    int m_lastDataCompleteAnswer = 0;
    int m_readAttemptsLeft = kMostReadAttempts;
    std::unique_ptr<ZipEntryProgress> m_progress;
};
