/*
 * Resets a header record and derives its flags, which follow from the raw fields and so must be
 * derived after those are filled in.
 */
#include "compression/ZipLocalFileData.h"

void ZipLocalFileData::Clear() noexcept {
    *this = ZipLocalFileData();
}

bool ZipLocalFileData::IsCompressionMethodSupported(std::uint16_t method) noexcept {
    // The mask ignores bits 0 and 3, letting 0, 1, 8 and 9 through; the second test drops 1.
    return (method & 0xFFF6) == 0 && method != 1;
}

void ZipLocalFileData::DeriveFlagsFromHeader() noexcept {
    m_isCompressed = m_compressionMethod != 0;
    m_isZip64 = m_versionNeeded == kZip64VersionNeeded;
    m_hasDataDescriptor = (m_generalPurposeFlags & kDataDescriptorFlag) != 0;
    m_sizesKnown = !m_hasDataDescriptor;
    m_crcKnown = !m_hasDataDescriptor;
}
