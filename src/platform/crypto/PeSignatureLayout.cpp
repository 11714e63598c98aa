/*
 * Finds the Authenticode parts of a PE image held in memory. PeSignatureLayout::of follows the
 * headers from the DOS stub to the certificate-table entry, then hands the table to
 * findSignedData, which looks for the signature. The result's kind moves forward as more of the
 * image proves sound, so an early return reports how far the walk got, and the offsets found up to
 * then stay filled in.
 */
#include "platform/crypto/PeSignatureLayout.h"

namespace win::crypto {
namespace {

constexpr std::size_t kPeHeaderPointer = 0x3C;
constexpr std::size_t kCoffHeaderSize = 20;
constexpr WORD kPe32Magic = 0x10B;
constexpr WORD kPe32PlusMagic = 0x20B;
constexpr std::size_t kChecksumField = 64;
constexpr DWORD kCertificateTableIndex = 4;
constexpr std::size_t kDirectoryEntrySize = 8;
constexpr std::size_t kCertificateHeaderSize = 8;
constexpr WORD kCertificateRevision2 = 0x0200;
constexpr WORD kCertificateTypePkcsSignedData = 0x0002;

// The size is passed in because "PE\0\0" holds zero bytes, at which a string length would stop.
bool startsWith(const ByteView& image, std::size_t offset, const char* magic, std::size_t size) {
    if (!image.holds(offset, size)) {
        return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        if (image.data()[offset + i] != static_cast<BYTE>(magic[i])) {
            return false;
        }
    }
    return true;
}

// Walks the table's entries to the first PKCS#7 SignedData entry.
void findSignedData(const ByteView& table, PeSignatureLayout& layout) noexcept {
    std::size_t offset = 0;
    while (offset < table.size()) {
        DWORD length = 0;
        WORD revision = 0;
        WORD type = 0;
        // A length below 8 could not cover the entry's own header, and a length of 0 would keep
        // the loop on the same entry forever. The bounds check must also pass before the slice
        // below.
        if (!table.dword(offset, length) || !table.word(offset + 4, revision) ||
            !table.word(offset + 6, type) || length < kCertificateHeaderSize ||
            !table.holds(offset, length)) {
            layout.kind = PeSignatureLayout::Kind::DamagedTable;
            return;
        }
        // The walk ends at the first match, so damage in later entries goes unnoticed.
        if (revision == kCertificateRevision2 && type == kCertificateTypePkcsSignedData) {
            layout.signedData =
                table.slice(offset + kCertificateHeaderSize, length - kCertificateHeaderSize);
            layout.kind = PeSignatureLayout::Kind::Signed;
            return;
        }
        // The entry lies inside the table, so the sum cannot overflow.
        offset = (offset + length + 7) & ~static_cast<std::size_t>(7);
    }
    layout.kind = PeSignatureLayout::Kind::NoSignedData;
}

} // namespace

PeSignatureLayout PeSignatureLayout::of(const ByteView& image) noexcept {
    PeSignatureLayout layout;
    DWORD peHeader = 0;
    if (!startsWith(image, 0, "MZ", 2) || !image.dword(kPeHeaderPointer, peHeader) ||
        !startsWith(image, peHeader, "PE\0\0", 4)) {
        return layout;
    }
    // Widened before adding, so that a PE offset close to the DWORD limit does not wrap on a
    // 64-bit platform. With the PE header at 128, the COFF header is at 132 and the optional
    // header at 152.
    const std::size_t coffHeader = std::size_t{peHeader} + 4;
    const std::size_t optionalHeader = coffHeader + kCoffHeaderSize;
    WORD optionalHeaderSize = 0;
    WORD magic = 0;
    if (!image.word(coffHeader + 16, optionalHeaderSize) || !image.word(optionalHeader, magic) ||
        !image.holds(optionalHeader, optionalHeaderSize)) {
        return layout;
    }
    std::size_t countField = 0;
    if (magic == kPe32Magic) {
        countField = 92;
    } else if (magic == kPe32PlusMagic) {
        countField = 108;
    } else {
        return layout;
    }
    // Reads below go through this slice, so a field beyond the declared optional-header size
    // counts as absent even if the file has bytes there.
    const ByteView header = image.slice(optionalHeader, optionalHeaderSize);
    DWORD directoryCount = 0;
    if (!header.holds(kChecksumField, 4) || !header.dword(countField, directoryCount)) {
        return layout;
    }
    layout.checksumOffset = optionalHeader + kChecksumField;
    layout.kind = Kind::Unsigned;
    // Relative to the optional header: 92 + 4 + 4 * 8 = 128 for PE32 and 108 + 36 = 144 for PE32+.
    const std::size_t entry =
        countField + 4 + std::size_t{kCertificateTableIndex} * kDirectoryEntrySize;
    DWORD tableOffset = 0;
    DWORD tableSize = 0;
    // Entry 4 exists only if the count is at least 5. A missing entry, or one with a zero offset
    // or size, leaves the image Unsigned rather than damaged.
    if (directoryCount <= kCertificateTableIndex || !header.dword(entry, tableOffset) ||
        !header.dword(entry + 4, tableSize) || tableOffset == 0 || tableSize == 0) {
        return layout;
    }
    layout.tableEntryOffset = optionalHeader + entry;
    layout.tableOffset = tableOffset;
    layout.tableSize = tableSize;
    // The digest skips the entry, then the table: the table must lie after it.
    if (layout.tableOffset < layout.tableEntryOffset + kDirectoryEntrySize ||
        !image.holds(layout.tableOffset, layout.tableSize)) {
        layout.kind = Kind::DamagedTable;
        return layout;
    }
    findSignedData(image.slice(layout.tableOffset, layout.tableSize), layout);
    return layout;
}

} // namespace win::crypto
