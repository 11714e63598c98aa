// The version-information block (the RT_VERSION resource, VS_VERSIONINFO) and
// the walk of its tree that VerQueryValueW answers from.
//
// Every node, aligned to 4 bytes from the block's start:
//
//   offset  size  field
//   0       2     wLength: the node's bytes, children included
//   2       2     wValueLength: bytes of a binary value, UTF-16 units of text
//   4       2     wType: 0 binary, 1 text
//   6       var   key, NUL-terminated UTF-16
//   var     0-2   padding to 4
//   var     var   value, then padding to 4
//   var     var   children, up to wLength
//
// The root's key is "VS_VERSION_INFO" and its value the 52-byte fixed file
// information; its children are "StringFileInfo" (tables named llllcccc,
// holding text values) and "VarFileInfo" ("Translation": 32-bit language and
// code-page pairs). Nothing is read outside the node that holds it, nor
// outside the bytes given, whatever lengths the block claims.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/resources/ByteView.h"

#include <cstddef>
#include <string_view>

namespace win {

// The fixed file information, as the root's value holds it.
struct VS_FIXEDFILEINFO {
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

inline constexpr DWORD kFixedFileInfoSignature = 0xFEEF04BDu;

// The bytes the root node claims (its wLength), when the block starts with a
// root keyed "VS_VERSION_INFO" whose length fits in bytes; else 0.
KELVO_API std::size_t versionBlockLength(const ByteView& bytes);

// Looks up a sub-block: "\" (or empty) is the root's value, the fixed file
// information; "\VarFileInfo\Translation", "\StringFileInfo\040904b0\Name"
// name nested nodes, keys compared without regard to ASCII case. The answer is
// the value's offset in bytes and its length as VerQueryValueW reports it:
// bytes for a binary value, UTF-16 units (the NUL included) for text. False
// when a node is missing, or when the root has no value.
KELVO_API bool queryVersionValue(const ByteView& block, std::u16string_view path,
                                 std::size_t& valueOffset, UINT& length);

} // namespace win
