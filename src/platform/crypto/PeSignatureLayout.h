// Where a PE image keeps what its Authenticode signature covers and holds:
// the checksum field and the certificate-table entry, which the image digest
// leaves out, and the certificate table with its first PKCS#7 entry.
//
//   where                      what
//   0                          "MZ"; at 0x3C the 32-bit offset of the PE header
//   PE header                  "PE\0\0", then the 20-byte COFF header (the
//                              optional-header size at +16)
//   optional header (+24)      magic 0x10B (PE32) or 0x20B (PE32+); CheckSum at
//                              +64; the directory count at +92 / +108, the
//                              directories (8 bytes each) from +96 / +112;
//                              entry 4 is the certificate table, its address
//                              a file offset
//   certificate table          entries aligned to 8 bytes: length (header
//                              included), revision (0x0200), type (2: PKCS#7
//                              SignedData), then the DER bytes
//
// Every offset and length is checked against the image's size.
#pragma once

#include "platform/WinTypes.h"
#include "platform/resources/ByteView.h"

#include <cstddef>

namespace win::crypto {

struct PeSignatureLayout {
    enum class Kind {
        NotPe,        // no PE image, or headers that overrun the file
        Unsigned,     // a PE image without a certificate table entry
        DamagedTable, // a table outside the file, or entries that overrun it
        NoSignedData, // a table without a PKCS#7 SignedData entry
        Signed,
    };

    Kind kind = Kind::NotPe;
    std::size_t checksumOffset = 0;
    std::size_t tableEntryOffset = 0; // of the 8-byte directory entry
    std::size_t tableOffset = 0;
    std::size_t tableSize = 0;
    ByteView signedData; // the DER bytes of the first SignedData entry

    static PeSignatureLayout of(const ByteView& image) noexcept;
};

} // namespace win::crypto
