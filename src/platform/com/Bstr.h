// BSTR strings of the stand-in: UTF-16 text preceded by its length in bytes
// and followed by a NUL unit, handed out as a pointer to the text.
//
//   offset  size  field
//   -4      4     the byte length of the text (NUL not counted)
//   0       2n    the text
//   2n      2     NUL
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"

namespace win {

using BSTR = WCHAR*;

// A copy of length units of text (uninitialised units when text is null);
// null when memory runs out.
KELVO_API BSTR SysAllocStringLen(const WCHAR* text, UINT length) noexcept;
// A copy of the NUL-terminated text; null for a null text.
KELVO_API BSTR SysAllocString(const WCHAR* text) noexcept;
// Null is accepted and does nothing.
KELVO_API void SysFreeString(BSTR text) noexcept;
// The length in units, or in bytes; 0 for null.
KELVO_API UINT SysStringLen(BSTR text) noexcept;
KELVO_API UINT SysStringByteLen(BSTR text) noexcept;

} // namespace win
