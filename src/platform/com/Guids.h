// GUIDs as text and new random GUIDs: the braced registry form
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" that CLSIDFromString reads and
// StringFromGUID2 writes (upper-case hexadecimal, 38 characters), and
// CoCreateGuid's version-4 GUIDs from the system's random generator.
#pragma once

#include "CorvaneExport.h"
#include "platform/WinTypes.h"
#include "platform/com/Guid.h"

namespace win {

inline constexpr HRESULT CO_E_CLASSSTRING = static_cast<HRESULT>(0x800401F3u);
// The characters of the braced form, without and with its terminator.
inline constexpr int kGuidStringLength = 38;
inline constexpr int kGuidStringSize = kGuidStringLength + 1;

// Reads the braced form (hexadecimal digits of either case); a null text gives
// the all-zero GUID. Anything else fails with CO_E_CLASSSTRING (programmatic
// identifiers are not looked up) and leaves *clsid zero; E_INVALIDARG for a
// null clsid.
KELVO_API HRESULT CLSIDFromString(LPCWSTR text, CLSID* clsid) noexcept;

// Writes the braced form with its terminator into text; answers the characters
// written, terminator included (39), or 0 when size is below 39.
KELVO_API int StringFromGUID2(const GUID& guid, LPWSTR text, int size) noexcept;

// The braced form in a block of CoTaskMemAlloc, which the caller frees with
// CoTaskMemFree; E_OUTOFMEMORY when none is left, E_INVALIDARG for a null text.
KELVO_API HRESULT StringFromCLSID(const CLSID& clsid, LPWSTR* text) noexcept;

// A random GUID of version 4 (RFC 4122 variant); E_INVALIDARG for null.
KELVO_API HRESULT CoCreateGuid(GUID* guid) noexcept;

} // namespace win
