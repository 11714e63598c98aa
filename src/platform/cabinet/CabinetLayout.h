// The MS-CAB 1.3 layout that the compressor writes and the expander reads. All
// integers little-endian; offsets from the cabinet's first byte.
//
//   CFHEADER (36 bytes)             CFFOLDER (8 bytes)       CFFILE (16 bytes + name)
//   0  "MSCF"                       0 coffCabStart  u32      0  cbFile           u32
//   4  reserved1           u32      4 cCFData       u16      4  uoffFolderStart  u32
//   8  cbCabinet           u32      6 typeCompress  u16      8  iFolder          u16
//   12 reserved2           u32                               10 date             u16
//   16 coffFiles           u32      CFDATA (8 bytes + data)  12 time             u16
//   20 reserved3           u32      0 csum          u32      14 attribs          u16
//   24 versionMinor 3, versionMajor 1 4 cbData      u16      16 name, NUL-terminated
//   26 cFolders            u16      6 cbUncomp      u16
//   28 cFiles              u16
//   30 flags               u16      flags: 1 previous cabinet, 2 next cabinet,
//   32 setID               u16      4 reserve present
//   34 iCabinet            u16
//   [36 cbCFHeader u16, cbCFFolder u8, cbCFData u8, cbCFHeader reserved bytes]
//   [szCabinetPrev, szDiskPrev], [szCabinetNext, szDiskNext]: NUL-terminated
//
// The reserve sizes follow every CFFOLDER and CFDATA record of the cabinet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace win::CabinetLayout {

inline constexpr std::size_t kHeaderSize = 36;
inline constexpr std::size_t kFolderSize = 8;
inline constexpr std::size_t kFileSize = 16;
inline constexpr std::size_t kDataSize = 8;

inline constexpr std::uint16_t kFlagPreviousCabinet = 0x0001;
inline constexpr std::uint16_t kFlagNextCabinet = 0x0002;
inline constexpr std::uint16_t kFlagReservePresent = 0x0004;

inline constexpr std::uint16_t kFolderContinuedFromPrevious = 0xFFFD;
inline constexpr std::uint16_t kFolderContinuedToNext = 0xFFFE;
inline constexpr std::uint16_t kFolderContinuedBoth = 0xFFFF;

// The most bytes one compressed data block may hold (a 32 KiB block and the
// slack the format allows).
inline constexpr std::size_t kMostCompressedBlock = 32768 + 6144;

inline std::uint16_t u16At(const unsigned char* bytes) noexcept {
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

inline std::uint32_t u32At(const unsigned char* bytes) noexcept {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

inline void putU16(std::vector<unsigned char>& out, std::uint32_t value) {
    out.push_back(static_cast<unsigned char>(value & 0xFF));
    out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

inline void putU32(std::vector<unsigned char>& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

} // namespace win::CabinetLayout
