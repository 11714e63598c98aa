// Text between the DOM's BSTRs (UTF-16) and libxml2's UTF-8. A UTF-16 text
// is taken up to its first NUL, as libxml2 keeps NUL-terminated strings; an
// unpaired surrogate becomes U+FFFD.
#pragma once

#include "platform/WinTypes.h"
#include "platform/com/Bstr.h"

#include <string>
#include <string_view>

namespace win::xml {

// S_OK, or E_OUTOFMEMORY (and *out null) when no BSTR can be allocated.
HRESULT newBstrFromUtf8(std::string_view utf8, BSTR* out) noexcept;
// For libxml2's strings; null gives the empty text.
HRESULT newBstrFromUtf8(const unsigned char* utf8, BSTR* out) noexcept;
// For two-part names: "prefix:local" (or local alone without a prefix).
HRESULT newBstrFromQualifiedName(const unsigned char* prefix, const unsigned char* local,
                                 BSTR* out) noexcept;

// Throws std::bad_alloc.
std::string utf8FromWide(const WCHAR* text);

} // namespace win::xml
