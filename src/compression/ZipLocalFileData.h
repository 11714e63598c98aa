// ZipLocalFileData: one ZIP local file header as the sequential reader found
// it, and what the reader learnt about the entry since (sizes from a data
// descriptor, whether its data has been passed). The byte layout it is read
// from is in ZipDataReader.h.
#pragma once

#include "CorvaneExport.h"
#include "text/CXString.h"

#include <cstdint>

class KELVO_API ZipLocalFileData {
public:
    static constexpr std::uint32_t kSignature = 0x04034b50;
    // Flags bit 3: sizes and CRC follow the data in a data descriptor.
    static constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
    // The version needed that marks an entry as ZIP64 (8-byte descriptor sizes).
    static constexpr std::uint16_t kZip64VersionNeeded = 45;

    ZipLocalFileData() noexcept = default;

    // Zeroes every number and flag and empties both strings.
    void Clear() noexcept;
    // Methods 0, 8 and 9: method AND 0xFFF6 is 0 and the method is not 1.
    static bool IsCompressionMethodSupported(std::uint16_t method) noexcept;
    // Sets the flags that follow from the header fields (compressed, ZIP64,
    // descriptor, sizes and CRC known).
    void DeriveFlagsFromHeader() noexcept;

    std::uint32_t m_signature = 0;
    std::uint16_t m_versionNeeded = 0;
    std::uint16_t m_generalPurposeFlags = 0;
    std::uint16_t m_compressionMethod = 0;
    std::uint16_t m_lastModifiedTime = 0;
    std::uint16_t m_lastModifiedDate = 0;
    std::uint32_t m_crc32 = 0;
    // Both sizes are kept whole, so a ZIP64 entry's sizes stay 64-bit.
    std::uint64_t m_compressedSize = 0;
    std::uint64_t m_uncompressedSize = 0;
    std::uint16_t m_nameLength = 0;
    std::uint16_t m_extraFieldLength = 0;
    CXString m_name;
    // The extra-field bytes decoded as UTF-8 text, as the name is.
    CXString m_extraField;
    bool m_isCompressed = false;
    bool m_isZip64 = false;
    bool m_hasDataDescriptor = false;
    bool m_sizesKnown = false;
    bool m_crcKnown = false;
    bool m_atEndOfData = false;
};
