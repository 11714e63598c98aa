// The bytes a DOM load reads: a stream (VT_UNKNOWN answering
// ISequentialStream) to its end, or a file (VT_BSTR path, in the stand-in's
// path forms) whole.
#pragma once

#include "platform/com/Variant.h"

#include <string>

namespace win::xml {

class LibxmlDomSource {
public:
    // S_OK with the bytes; S_FALSE (reason set) when the source cannot be
    // read; E_INVALIDARG for a variant that names no source; E_OUTOFMEMORY.
    static HRESULT read(const VARIANT& source, std::string& bytes, std::u16string& url,
                        std::u16string& reason) noexcept;

private:
    static HRESULT readStream(IUnknown* object, std::string& bytes, std::u16string& reason);
    static HRESULT readFile(const WCHAR* path, std::string& bytes, std::u16string& reason);
};

} // namespace win::xml
