#include "compression/ZipDataReader.h"

#include "compression/DeflateExpansion.h"
#include "compression/ZipEntryProgress.h"
#include "hosting/utilities/KelvoUtilities.h"
#include "platform/AccessRights.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"
#include "values/Crc32.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <span>

namespace {

namespace Z = win::ZlibResult;

constexpr win::DWORD kLocalHeaderSize = 30;
// A candidate header is checked with the 28 bytes before its signature (where
// a data descriptor would end) and the 30 bytes from it.
constexpr win::DWORD kCandidateLead = 28;
constexpr win::DWORD kCandidatePeekSize = kCandidateLead + kLocalHeaderSize;
constexpr std::uint16_t kZip64ExtraTag = 0x0001;
constexpr std::uint32_t kSizeInZip64Extra = 0xFFFFFFFF;
// The most output set aside at once for an entry expanded in place: a header
// may declare any size, so more is only added as the data fills it.
constexpr std::uint64_t kMostOutputAtOnce = std::uint64_t{64} << 20;
constexpr std::size_t kMostRoomPerInflate = 0xFFFFFFFFu;

std::uint16_t le16(const unsigned char* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t le32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::uint64_t le64(const unsigned char* bytes) {
    return le32(bytes) | static_cast<std::uint64_t>(le32(bytes + 4)) << 32;
}

// The CRC-32 of the first length bytes, in pieces a DWORD can count.
std::uint32_t crcOfPrefix(const ByteBuffer& bytes, std::size_t length) {
    constexpr std::size_t kPiece = 0x40000000;
    std::uint32_t crc = 0;
    for (std::size_t at = 0; at < length;) {
        const std::size_t piece = std::min(kPiece, length - at);
        crc = Crc32::GetCrc(bytes.data() + at, static_cast<win::DWORD>(piece), ~crc);
        at += piece;
    }
    return crc;
}

// One step of the match counter that follows "PK\3\4" and "PK\1\2" together.
int advanceSignatureMatch(int counter, unsigned char byte) {
    static constexpr unsigned char kLocal[4] = {0x50, 0x4B, 0x03, 0x04};
    static constexpr unsigned char kCentral[4] = {0x50, 0x4B, 0x01, 0x02};
    if (byte == 0x50) {
        return 1;
    }
    if (counter > 0 && counter < 4 && (byte == kLocal[counter] || byte == kCentral[counter])) {
        return counter + 1;
    }
    return 0;
}

} // namespace

ZipDataReader::ZipDataReader(const win::WCHAR* path, IXZipDataReaderCallbacks* callbacks)
    : m_filePath(path), m_callbacks(callbacks),
      m_file(win::CreateFileW(path, win::GENERIC_READ,
                              win::FILE_SHARE_READ | win::FILE_SHARE_WRITE | win::FILE_SHARE_DELETE,
                              nullptr, win::OPEN_EXISTING, win::FILE_ATTRIBUTE_NORMAL, nullptr)),
      m_progress(std::make_unique<ZipEntryProgress>()) {}

ZipDataReader::~ZipDataReader() {
    if (m_file != win::INVALID_HANDLE_VALUE) {
        win::CloseHandle(m_file);
    }
}

win::HRESULT ZipDataReader::MoveToNextFile(CXString& name, int* uncompressedSize) {
    m_readAttemptsLeft = kMostReadAttempts;
    if (m_file == win::INVALID_HANDLE_VALUE) {
        return win::E_FAIL;
    }
    // The current entry stays current when its end cannot be passed yet, so
    // that a retry on a growing file still knows where its data begins.
    if (const win::HRESULT passed = passCurrentData(); passed != win::S_OK) {
        return passed;
    }
    m_current.Clear();
    m_progress->Reset();
    const win::HRESULT result = TryToReadLocalFileHeader();
    if (result != win::S_OK) {
        return result;
    }
    name = m_current.m_name;
    ++m_localHeadersRead;
    if (uncompressedSize != nullptr) {
        // A size beyond what an int holds is answered as the largest one.
        *uncompressedSize =
            static_cast<int>(std::min<std::uint64_t>(m_current.m_uncompressedSize, INT_MAX));
    }
    return result;
}

win::HRESULT ZipDataReader::passCurrentData() {
    if (m_localHeadersRead == 0 || m_current.m_signature != ZipLocalFileData::kSignature ||
        m_current.m_atEndOfData) {
        return win::S_OK;
    }
    if (m_current.m_hasDataDescriptor) {
        return GetContentsOfCurrentFile(nullptr);
    }
    win::LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<std::int64_t>(m_current.m_compressedSize);
    if (distance.QuadPart < 0 || SetCurrentFilePosition(distance, win::FILE_CURRENT) != win::S_OK) {
        return win::E_FAIL;
    }
    m_current.m_atEndOfData = true;
    return win::S_OK;
}

win::HRESULT ZipDataReader::GetContentsOfCurrentFile(ByteBuffer* contents) {
    m_readAttemptsLeft = kMostReadAttempts;
    if (contents != nullptr) {
        contents->clear();
    }
    if (m_current.m_signature != ZipLocalFileData::kSignature || m_current.m_atEndOfData) {
        return win::E_FAIL;
    }
    if (m_current.m_sizesKnown && m_current.m_uncompressedSize == 0) {
        return win::S_FALSE;
    }
    const std::int64_t dataStart = currentPosition();
    if (dataStart < 0) {
        return win::E_FAIL;
    }
    m_progress->PrepareFor(m_localHeadersRead, contents != nullptr);
    win::HRESULT result = findEndOfData(dataStart, contents);
    if (result == win::S_OK && m_current.m_hasDataDescriptor) {
        result = readDataDescriptor();
    }
    if (result == win::S_OK) {
        result = checkDataAgainstHeader();
    }
    if (result != win::S_OK) {
        seekTo(dataStart);
        if (result != win::E_PENDING) {
            m_progress->Reset();
        }
        return result;
    }
    if (contents != nullptr) {
        contents->swap(m_progress->m_output);
    }
    m_current.m_atEndOfData = true;
    m_progress->Reset();
    return result;
}

win::HRESULT ZipDataReader::findEndOfData(std::int64_t dataStart, ByteBuffer* contents) {
    ZipEntryProgress& progress = *m_progress;
    if (!progress.m_endFound) {
        const win::HRESULT result = m_current.m_isCompressed
                                        ? MoveToEndOfCurrentFileIfCompressed_helper(contents)
                                        : MoveToEndOfCurrentFileIfUncompressed_helper(contents);
        if (result != win::S_OK) {
            return result;
        }
        progress.m_endFound = true;
        progress.m_consumed = m_bytesConsumed;
        progress.m_produced = m_bytesProduced;
    }
    m_bytesConsumed = progress.m_consumed;
    m_bytesProduced = progress.m_produced;
    return seekTo(dataStart + progress.m_consumed);
}

win::HRESULT ZipDataReader::readDataDescriptor() {
    const ByteBuffer signature = ReadBytes(4, false);
    if (signature.size() < 4) {
        return win::E_PENDING;
    }
    if (le32(signature.data()) != kDataDescriptorSignature &&
        SetCurrentFilePosition(-4, win::FILE_CURRENT) != win::S_OK) {
        return win::E_FAIL;
    }
    // CRC-32, then both sizes: 8 bytes each for ZIP64, of which the low half
    // is kept. Some writers give a ZIP64 entry 4-byte sizes all the same; the
    // compressed size that matches the data read tells which.
    const win::DWORD bodySize = m_current.m_isZip64 ? 20 : 12;
    const ByteBuffer body = ReadBytes(bodySize, false);
    if (body.size() < bodySize) {
        return win::E_PENDING;
    }
    bool wideSizes = m_current.m_isZip64;
    if (wideSizes && le64(body.data() + 4) != m_bytesConsumed &&
        le32(body.data() + 4) == m_bytesConsumed) {
        wideSizes = false;
        if (SetCurrentFilePosition(-8, win::FILE_CURRENT) != win::S_OK) {
            return win::E_FAIL;
        }
    }
    const std::uint32_t crc = le32(body.data());
    const std::uint64_t compressed = wideSizes ? le64(body.data() + 4) : le32(body.data() + 4);
    const std::uint64_t uncompressed = wideSizes ? le64(body.data() + 12) : le32(body.data() + 8);
    // A descriptor that disagrees with the data is not taken: the entry stays
    // as its header left it, so passing it again reads the same data.
    if (compressed != m_bytesConsumed || uncompressed != m_bytesProduced || !keptDataHasCrc(crc)) {
        return win::E_FAIL;
    }
    m_current.m_crc32 = crc;
    m_current.m_compressedSize = compressed;
    m_current.m_uncompressedSize = uncompressed;
    m_current.m_sizesKnown = true;
    m_current.m_crcKnown = true;
    return win::S_OK;
}

win::HRESULT ZipDataReader::checkDataAgainstHeader() {
    if (m_current.m_sizesKnown && (m_bytesConsumed != m_current.m_compressedSize ||
                                   m_bytesProduced != m_current.m_uncompressedSize)) {
        return win::E_FAIL;
    }
    return !m_current.m_crcKnown || keptDataHasCrc(m_current.m_crc32) ? win::S_OK : win::E_FAIL;
}

bool ZipDataReader::keptDataHasCrc(std::uint32_t crc) const {
    // Data only passed is handed to nobody, so it is not checked.
    return !m_progress->keepsOutput() ||
           crcOfPrefix(m_progress->m_output, m_progress->m_output.size()) == crc;
}

bool ZipDataReader::IsCurrentFileAFontOrBitmapResource() const {
    static constexpr const char16_t* kExtensions[] = {u".odttf", u".odttc", u".ttf", u".ttc",
                                                      u".jpg",   u".jpeg",  u".png", u".tif",
                                                      u".tiff",  u".wpd"};
    CXString extension = KelvoUtilities::GetExtensionFromFileName(m_current.m_name);
    extension.MakeLower();
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char16_t* known) { return extension.Compare(known) == 0; });
}

win::HRESULT ZipDataReader::MoveToEndOfCurrentFile() {
    return GetContentsOfCurrentFile(nullptr);
}

// ---------------------------------------------------------------------------
// Positions and reads

win::HRESULT ZipDataReader::GetCurrentFilePosition(win::LARGE_INTEGER& position) {
    win::LARGE_INTEGER zero{};
    return win::SetFilePointerEx(m_file, zero, &position, win::FILE_CURRENT) ? win::S_OK
                                                                             : win::E_FAIL;
}

win::HRESULT ZipDataReader::SetCurrentFilePosition(win::LARGE_INTEGER distance,
                                                   win::DWORD moveMethod) {
    return win::SetFilePointerEx(m_file, distance, nullptr, moveMethod) ? win::S_OK : win::E_FAIL;
}

win::HRESULT ZipDataReader::SetCurrentFilePosition(int distance, win::DWORD moveMethod) {
    win::LARGE_INTEGER move{};
    move.QuadPart = distance;
    return SetCurrentFilePosition(move, moveMethod);
}

std::int64_t ZipDataReader::currentPosition() {
    win::LARGE_INTEGER position{};
    return GetCurrentFilePosition(position) == win::S_OK ? position.QuadPart : -1;
}

win::HRESULT ZipDataReader::seekTo(std::int64_t position) {
    win::LARGE_INTEGER target{};
    target.QuadPart = position;
    return SetCurrentFilePosition(target, win::FILE_BEGIN);
}

ByteBuffer ZipDataReader::ReadBytes_Private(win::DWORD count, bool /*flag*/) {
    ByteBuffer bytes;
    readOnceInto(bytes, count);
    return bytes;
}

ByteBuffer ZipDataReader::ReadBytes(win::DWORD count, bool /*flag*/) {
    ByteBuffer bytes;
    readInto(bytes, count);
    return bytes;
}

void ZipDataReader::readOnceInto(ByteBuffer& bytes, win::DWORD count) {
    // A buffer read into before keeps its memory, and only bytes it did not
    // hold yet are cleared.
    bytes.resize(count);
    win::DWORD read = 0;
    if (count != 0 && !win::ReadFile(m_file, bytes.data(), count, &read, nullptr)) {
        read = 0;
    }
    bytes.resize(read);
}

void ZipDataReader::readInto(ByteBuffer& bytes, win::DWORD count) {
    for (;;) {
        readOnceInto(bytes, count);
        if (bytes.size() == count || m_callbacks == nullptr || m_lastDataCompleteAnswer != 0 ||
            m_readAttemptsLeft <= 0) {
            return;
        }
        // Back to where this read began, so the retry reads the same bytes and more.
        if (SetCurrentFilePosition(-static_cast<int>(bytes.size()), win::FILE_CURRENT) !=
            win::S_OK) {
            return;
        }
        --m_readAttemptsLeft;
        m_lastDataCompleteAnswer = m_callbacks->IsDataComplete();
    }
}

ByteBuffer ZipDataReader::PeekBytesFrom(std::int64_t offset, win::DWORD count, bool flag) {
    const std::int64_t start = currentPosition();
    if (start < 0 || (offset != 0 && seekTo(start + offset) != win::S_OK)) {
        return ByteBuffer();
    }
    ByteBuffer bytes = ReadBytes(count, flag);
    seekTo(start);
    return bytes;
}

// ---------------------------------------------------------------------------
// The local header

win::HRESULT ZipDataReader::TryToReadLocalFileHeader() {
    const std::int64_t start = currentPosition();
    if (start < 0) {
        return win::E_FAIL;
    }
    const ByteBuffer header = ReadBytes(kLocalHeaderSize, false);
    win::HRESULT result = win::E_FAIL;
    if (header.size() == kLocalHeaderSize && le32(header.data()) == ZipLocalFileData::kSignature) {
        result = readHeaderFields(header);
    }
    if (result == win::S_OK) {
        result = readNameAndExtraField();
    }
    if (result == win::S_OK &&
        !ZipLocalFileData::IsCompressionMethodSupported(m_current.m_compressionMethod)) {
        result = win::E_FAIL;
    }
    if (result != win::S_OK) {
        // No entry is current, so nothing reads this header's bytes as data.
        m_current.Clear();
        seekTo(start);
    }
    return result;
}

win::HRESULT ZipDataReader::readHeaderFields(const ByteBuffer& header) {
    const unsigned char* bytes = header.data();
    m_current.m_signature = le32(bytes);
    m_current.m_versionNeeded = le16(bytes + 4);
    m_current.m_generalPurposeFlags = le16(bytes + 6);
    m_current.m_compressionMethod = le16(bytes + 8);
    m_current.m_lastModifiedTime = le16(bytes + 10);
    m_current.m_lastModifiedDate = le16(bytes + 12);
    m_current.m_crc32 = le32(bytes + 14);
    m_current.m_compressedSize = le32(bytes + 18);
    m_current.m_uncompressedSize = le32(bytes + 22);
    m_current.m_nameLength = le16(bytes + 26);
    m_current.m_extraFieldLength = le16(bytes + 28);
    m_current.DeriveFlagsFromHeader();
    return win::S_OK;
}

win::HRESULT ZipDataReader::readNameAndExtraField() {
    const ByteBuffer name = ReadBytes(m_current.m_nameLength, false);
    const ByteBuffer extra = ReadBytes(m_current.m_extraFieldLength, false);
    if (name.size() != m_current.m_nameLength || extra.size() != m_current.m_extraFieldLength) {
        return win::E_FAIL;
    }
    m_current.m_name =
        CXString(reinterpret_cast<const char*>(name.data()), static_cast<int>(name.size()));
    m_current.m_extraField =
        CXString(reinterpret_cast<const char*>(extra.data()), static_cast<int>(extra.size()));
    // A header with the ZIP64 extra field has a ZIP64 descriptor whatever
    // version it names: some writers mark a forced ZIP64 entry as version 20.
    if (hasZip64ExtraField(extra)) {
        m_current.m_isZip64 = true;
    }
    return takeZip64Sizes(extra) ? win::S_OK : win::E_FAIL;
}

bool ZipDataReader::hasZip64ExtraField(const ByteBuffer& extra) {
    for (std::size_t at = 0; at + 4 <= extra.size(); at += 4 + le16(extra.data() + at + 2)) {
        if (le16(extra.data() + at) == kZip64ExtraTag) {
            return true;
        }
    }
    return false;
}

bool ZipDataReader::takeZip64Sizes(const ByteBuffer& extra) {
    std::uint64_t* fields[] = {&m_current.m_uncompressedSize, &m_current.m_compressedSize};
    if (!m_current.m_sizesKnown ||
        (*fields[0] != kSizeInZip64Extra && *fields[1] != kSizeInZip64Extra)) {
        return true;
    }
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        const std::uint16_t tag = le16(extra.data() + at);
        const std::size_t size = le16(extra.data() + at + 2);
        const std::size_t end = std::min(extra.size(), at + 4 + size);
        if (tag == kZip64ExtraTag) {
            // The sizes that the header marks 0xFFFFFFFF follow in this order.
            std::size_t value = at + 4;
            for (std::uint64_t* field : fields) {
                if (*field != kSizeInZip64Extra || value + 8 > end) {
                    continue;
                }
                *field = le64(extra.data() + value);
                value += 8;
            }
            return true;
        }
        at = end;
    }
    return true;
}

bool ZipDataReader::DoSanityCheckOnPossibleHeader(const unsigned char* bytes) {
    const std::uint32_t signature = le32(bytes);
    if (signature == ZipLocalFileData::kSignature) {
        return le16(bytes + 4) < 100 &&
               ZipLocalFileData::IsCompressionMethodSupported(le16(bytes + 8)) &&
               le32(bytes + 22) >= le32(bytes + 18);
    }
    if (signature == kCentralDirectorySignature) {
        return le16(bytes + 6) < 100 &&
               ZipLocalFileData::IsCompressionMethodSupported(le16(bytes + 10)) &&
               le32(bytes + 24) >= le32(bytes + 20);
    }
    return false;
}

win::DWORD ZipDataReader::DetermineDataDescriptorLength(const unsigned char* bytes) const {
    if (!m_current.m_hasDataDescriptor) {
        return 0;
    }
    // The descriptor ends where the next header begins, at byte 28: a ZIP64
    // one is 20 bytes (24 with its signature), another 12 (16).
    if (m_current.m_isZip64) {
        return le32(bytes + kCandidateLead - 24) == kDataDescriptorSignature ? 24 : 20;
    }
    return le32(bytes + kCandidateLead - 16) == kDataDescriptorSignature ? 16 : 12;
}

win::DWORD ZipDataReader::descriptorLengthEndingData(const unsigned char* bytes,
                                                     std::uint64_t dataEnd) const {
    if (!m_current.m_hasDataDescriptor) {
        return 0;
    }
    // Writers differ in whether a descriptor carries its signature and, behind
    // a ZIP64 header, in whether its sizes take 8 bytes or 4. The form meant
    // is the one whose sizes are both the length of the data it ends (and
    // whose CRC-32 is the data's, where the data is kept). Header signatures
    // inside the data, a ZIP stored in the entry above all, have no such
    // descriptor in front of them, so they do not end it.
    struct Form {
        win::DWORD length;
        bool signed_;
        bool wideSizes;
    };
    static constexpr Form kZip64Forms[] = {
        {24, true, true}, {20, false, true}, {16, true, false}, {12, false, false}};
    static constexpr Form kForms[] = {{16, true, false}, {12, false, false}};
    const auto forms =
        m_current.m_isZip64 ? std::span<const Form>(kZip64Forms) : std::span<const Form>(kForms);
    for (const Form& form : forms) {
        if (dataEnd < form.length) {
            continue;
        }
        const unsigned char* descriptor = bytes + kCandidateLead - form.length;
        if (form.signed_ && le32(descriptor) != kDataDescriptorSignature) {
            continue;
        }
        const unsigned char* crc = descriptor + (form.signed_ ? 4 : 0);
        const unsigned char* sizes = crc + 4;
        const std::uint64_t length = dataEnd - form.length;
        const std::uint64_t compressed = form.wideSizes ? le64(sizes) : le32(sizes);
        const std::uint64_t uncompressed = form.wideSizes ? le64(sizes + 8) : le32(sizes + 4);
        if (compressed == length && uncompressed == length &&
            (!m_progress->keepsOutput() ||
             crcOfPrefix(m_progress->m_output, static_cast<std::size_t>(length)) == le32(crc))) {
            return form.length;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Stored entries

win::HRESULT ZipDataReader::MoveToEndOfCurrentFileIfUncompressed_helper(ByteBuffer* contents) {
    m_bytesConsumed = 0;
    m_bytesProduced = 0;
    if (m_current.m_compressionMethod != 0) {
        return win::E_FAIL;
    }
    // Known sizes say where the data ends; a package stored inside the entry
    // may hold header signatures of its own.
    return m_current.m_sizesKnown ? readStoredBySize(contents) : scanStoredForNextHeader(contents);
}

win::HRESULT ZipDataReader::readStoredBySize(ByteBuffer* /*contents*/) {
    ZipEntryProgress& progress = *m_progress;
    const std::int64_t dataStart = currentPosition();
    if (dataStart < 0 ||
        seekTo(dataStart + static_cast<std::int64_t>(progress.m_inputOffset)) != win::S_OK) {
        return win::E_FAIL;
    }
    const std::uint64_t size = m_current.m_compressedSize;
    if (progress.keepsOutput() && progress.m_inputOffset == 0) {
        progress.m_output.reserve(static_cast<std::size_t>(std::min(size, kMostOutputAtOnce)));
    }
    ByteBuffer& chunk = progress.m_input;
    while (progress.m_inputOffset < size) {
        const auto want = static_cast<win::DWORD>(
            std::min<std::uint64_t>(size - progress.m_inputOffset, kOutputWindowSize));
        readInto(chunk, want);
        if (chunk.empty()) {
            return win::E_PENDING;
        }
        if (progress.keepsOutput()) {
            progress.m_output.insert(progress.m_output.end(), chunk.begin(), chunk.end());
        }
        progress.m_inputOffset += chunk.size();
    }
    m_bytesConsumed = m_current.m_compressedSize;
    m_bytesProduced = m_current.m_compressedSize;
    return win::S_OK;
}

win::HRESULT ZipDataReader::scanStoredForNextHeader(ByteBuffer* /*contents*/) {
    ZipEntryProgress& progress = *m_progress;
    const std::int64_t dataStart = currentPosition();
    std::uint64_t examined = progress.m_inputOffset;
    if (dataStart < 0 || seekTo(dataStart + static_cast<std::int64_t>(examined)) != win::S_OK) {
        return win::E_FAIL;
    }
    // Kept bytes are those from the data start to where the scan stands, so a
    // resumed scan reads nothing twice.
    int counter = 0;
    for (;;) {
        const ByteBuffer chunk = ReadBytes(kInputChunkSize, false);
        if (chunk.empty()) {
            // A retry resumes at the first byte of a signature begun but not finished.
            return pauseScanAt(examined - static_cast<std::uint64_t>(counter));
        }
        if (progress.keepsOutput()) {
            progress.m_output.insert(progress.m_output.end(), chunk.begin(), chunk.end());
        }
        const std::uint64_t readEnd = examined + chunk.size();
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (counter == 0) {
                // Nothing is begun: skip straight to the next 'P'.
                const void* next = std::memchr(chunk.data() + i, 0x50, chunk.size() - i);
                if (next == nullptr) {
                    break;
                }
                i = static_cast<std::size_t>(static_cast<const unsigned char*>(next) -
                                             chunk.data());
            }
            counter = advanceSignatureMatch(counter, chunk[i]);
            if (counter < 4) {
                continue;
            }
            counter = 0;
            const std::uint64_t signatureStart = examined + i + 1 - 4;
            const win::HRESULT found = checkCandidate(signatureStart, readEnd);
            if (found != win::S_FALSE) {
                return found == win::E_PENDING ? pauseScanAt(signatureStart) : found;
            }
        }
        examined = readEnd;
    }
}

win::HRESULT ZipDataReader::pauseScanAt(std::uint64_t resumeOffset) {
    ZipEntryProgress& progress = *m_progress;
    progress.m_inputOffset = resumeOffset;
    if (progress.keepsOutput()) {
        progress.m_output.resize(resumeOffset);
    }
    return win::E_PENDING;
}

win::HRESULT ZipDataReader::checkCandidate(std::uint64_t signatureStart, std::uint64_t readEnd) {
    // Near the data start the lead reaches back into the local header, which
    // the descriptor of an empty entry follows.
    const ByteBuffer candidate =
        PeekBytesFrom(static_cast<std::int64_t>(signatureStart) - kCandidateLead -
                          static_cast<std::int64_t>(readEnd),
                      kCandidatePeekSize, false);
    if (candidate.size() < kCandidatePeekSize) {
        return win::E_PENDING;
    }
    if (!DoSanityCheckOnPossibleHeader(candidate.data() + kCandidateLead)) {
        return win::S_FALSE;
    }
    const win::DWORD descriptor = descriptorLengthEndingData(candidate.data(), signatureStart);
    if (descriptor == 0) {
        return win::S_FALSE;
    }
    const std::uint64_t length = signatureStart - descriptor;
    if (m_progress->keepsOutput()) {
        m_progress->m_output.resize(length);
    }
    m_bytesConsumed = length;
    m_bytesProduced = length;
    return win::S_OK;
}

// ---------------------------------------------------------------------------
// Deflated entries

win::HRESULT ZipDataReader::MoveToEndOfCurrentFileIfCompressed_helper(ByteBuffer* /*contents*/) {
    m_bytesConsumed = 0;
    m_bytesProduced = 0;
    // Deflate64 (9) is not Deflate: inflating it would give wrong bytes, or
    // fail only by chance.
    if (m_current.m_compressionMethod != 8) {
        return win::E_FAIL;
    }
    ZipEntryProgress& progress = *m_progress;
    if (!progress.m_streamBegun && beginInflating() != win::S_OK) {
        return win::E_FAIL;
    }
    const std::int64_t dataStart = currentPosition();
    if (dataStart < 0 ||
        seekTo(dataStart + static_cast<std::int64_t>(progress.m_inputOffset)) != win::S_OK) {
        return win::E_FAIL;
    }
    return inflateToEnd();
}

win::HRESULT ZipDataReader::beginInflating() {
    // The stream of an entry before is started over: its memory is kept.
    ZipEntryProgress& progress = *m_progress;
    if (progress.m_stream) {
        if (progress.m_stream->restartInflate() != Z::kOk) {
            progress.m_stream.reset();
            return win::E_FAIL;
        }
    } else {
        progress.m_stream = std::make_unique<win::ZlibStream>();
        if (progress.m_stream->beginRawInflate() != Z::kOk) {
            progress.m_stream.reset();
            return win::E_FAIL;
        }
    }
    progress.m_streamBegun = true;
    // An entry whose header gives its size is expanded straight into its
    // buffer, set aside at that size (one byte more, so that data expanding
    // past it is seen), as far as its deflate data could expand to.
    progress.m_expandsInPlace = progress.keepsOutput() && m_current.m_sizesKnown;
    if (progress.m_expandsInPlace) {
        const std::uint64_t room = std::min(
            {m_current.m_uncompressedSize + 1,
             DeflateExpansion::mostExpandedSize(m_current.m_compressedSize), kMostOutputAtOnce});
        progress.m_output.resize(static_cast<std::size_t>(std::max<std::uint64_t>(room, 1)));
        offerRoomInPlace();
    } else {
        if (progress.m_window.size() != kOutputWindowSize) {
            progress.m_window.assign(kOutputWindowSize, 0);
        }
        progress.m_stream->setOutput(progress.m_window.data(), kOutputWindowSize);
    }
    return win::S_OK;
}

void ZipDataReader::offerRoomInPlace() {
    ZipEntryProgress& progress = *m_progress;
    ByteBuffer& output = progress.m_output;
    const auto produced = static_cast<std::size_t>(progress.m_stream->totalOut());
    if (produced == output.size()) {
        // Doubled, never past the declared size and one byte.
        const std::uint64_t limit = m_current.m_uncompressedSize + 1;
        output.resize(static_cast<std::size_t>(std::min<std::uint64_t>(
            std::max<std::uint64_t>(2 * produced, produced + kOutputWindowSize),
            std::max<std::uint64_t>(limit, produced + 1))));
    }
    progress.m_stream->setOutput(
        output.data() + produced,
        static_cast<std::uint32_t>(std::min(output.size() - produced, kMostRoomPerInflate)));
}

win::HRESULT ZipDataReader::inflateToEnd() {
    ZipEntryProgress& progress = *m_progress;
    win::ZlibStream& stream = *progress.m_stream;
    for (;;) {
        if (stream.availableInput() == 0) {
            readInto(progress.m_input, kInputChunkSize);
            if (progress.m_input.empty()) {
                // The stream, its window and the input offset wait for more data.
                return win::E_PENDING;
            }
            stream.setInput(progress.m_input.data(), progress.m_input.getDword());
            progress.m_inputOffset += progress.m_input.size();
        }
        const int result = stream.inflate(win::ZlibStream::Flush::None);
        // Data that expands past the sizes its header declares is refused
        // before the window is kept, so what the entry holds bounds memory,
        // not what its deflate data can expand to.
        if (m_current.m_sizesKnown && (stream.totalOut() > m_current.m_uncompressedSize ||
                                       stream.totalIn() > m_current.m_compressedSize)) {
            return win::E_FAIL;
        }
        if (result == Z::kStreamEnd) {
            if (progress.m_expandsInPlace) {
                progress.m_output.resize(static_cast<std::size_t>(stream.totalOut()));
            } else {
                AppendZStreamOutputAndReset(kOutputWindowSize - stream.availableOutput());
            }
            m_bytesConsumed = stream.totalIn();
            m_bytesProduced = stream.totalOut();
            return win::S_OK;
        }
        if (result != Z::kOk) {
            return win::E_FAIL;
        }
        if (stream.availableOutput() == 0) {
            if (progress.m_expandsInPlace) {
                offerRoomInPlace();
            } else {
                AppendZStreamOutputAndReset(kOutputWindowSize);
            }
        }
    }
}

void ZipDataReader::AppendZStreamOutputAndReset(win::DWORD produced) {
    ZipEntryProgress& progress = *m_progress;
    if (progress.keepsOutput()) {
        progress.m_output.insert(progress.m_output.end(), progress.m_window.begin(),
                                 progress.m_window.begin() + produced);
    }
    progress.m_stream->setOutput(progress.m_window.data(), kOutputWindowSize);
}
