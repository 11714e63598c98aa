// KelvoUtilities: stateless helpers shared by every subsystem.
//
// Base64 (RFC 4648 alphabet, '=' padding) between bytes and UTF-16 text, with
// the caller's buffers and sizes. Encoded text is broken into lines of 76
// characters separated by CR LF unless kBase64FlagNoCrLf is given; no
// terminating zero is written or counted.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace KelvoUtilities {

inline constexpr win::DWORD kBase64FlagNoPad = 1;  // no '=' padding
inline constexpr win::DWORD kBase64FlagNoCrLf = 2; // no line breaks

// Characters to reserve for the encoding of sourceLength bytes (at least what
// Base64Encode writes). Throws CPExceptionInvalidArgument for more than
// 536,870,911 bytes ("nCbSrcLen exceeded INT_MAX/4") and for a negative length.
KELVO_API int Base64EncodeGetRequiredLength(int sourceLength, win::DWORD flags);

// Bytes to reserve for decoding sourceLength characters: the same number.
KELVO_API int Base64DecodeGetRequiredLength(int sourceLength);

// destinationLength holds the capacity in characters and receives the count
// written. Returns 1, or 0 without writing for a null argument, a negative
// length or a capacity below the required length.
KELVO_API int Base64Encode(const unsigned char* source, int sourceLength, win::WCHAR* destination,
                           int* destinationLength, win::DWORD flags);

// Lenient: every character outside the alphabet (padding, line breaks, blanks,
// anything else) is skipped; a NUL at the start of a group ends the text.
// destinationLength holds the capacity in bytes and receives the number of
// bytes the text decodes to. Returns 1, or 0 when the bytes do not fit (then
// nothing more is written after the last whole group that fitted) or when
// destination is null (a measuring call).
KELVO_API int Base64Decode(const win::WCHAR* source, int sourceLength, unsigned char* destination,
                           int* destinationLength);

} // namespace KelvoUtilities
