// The records the Cabinet library's compressor (FCI, Fci.h) and expander
// (FDI, Fdi.h) share with their callers, in the widths of Windows: the error
// record both fill, and the integer types of their file callbacks. A handle
// of a callback is pointer-sized; -1 means none. long is 32 bits (LONG).
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

namespace win {

using INT_PTR = std::intptr_t;
using USHORT = std::uint16_t;

// Filled when a call fails: erfOper the FCIERR or FDIERROR code, erfType the
// C-runtime errno of a failing file callback (else 0), fError TRUE.
struct ERF {
    int erfOper;
    int erfType;
    BOOL fError;
};

// The limits of the cabinet format that both sides keep.
inline constexpr unsigned CB_MAX_CHUNK = 32768;      // uncompressed bytes of one data block
inline constexpr unsigned CB_MAX_DISK_NAME = 256;    // bytes with NUL
inline constexpr unsigned CB_MAX_CABINET_NAME = 256; // bytes with NUL
inline constexpr unsigned CB_MAX_CAB_PATH = 256;     // bytes with NUL
inline constexpr unsigned CB_MAX_FILENAME = 256;     // bytes with NUL

// Compression types of a folder.
using TCOMP = unsigned short;
inline constexpr TCOMP tcompTYPE_NONE = 0x0000;
inline constexpr TCOMP tcompTYPE_MSZIP = 0x0001;
inline constexpr TCOMP tcompTYPE_QUANTUM = 0x0002;
inline constexpr TCOMP tcompTYPE_LZX = 0x0003;
inline constexpr TCOMP tcompMASK_TYPE = 0x000F;

// Attributes of a stored file beyond the DOS ones.
inline constexpr USHORT _A_RDONLY = 0x01;
inline constexpr USHORT _A_HIDDEN = 0x02;
inline constexpr USHORT _A_SYSTEM = 0x04;
inline constexpr USHORT _A_ARCH = 0x20;
inline constexpr USHORT _A_EXEC = 0x40;        // run after extraction
inline constexpr USHORT _A_NAME_IS_UTF = 0x80; // the stored name is UTF-8

} // namespace win
