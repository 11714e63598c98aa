/*
 * Collects the whole of a load's source, a stream object or a file named by path, into one byte
 * string. The read method picks the reader by the variant's type and turns an exception from
 * growing a string into E_OUTOFMEMORY. A source that cannot be opened or read gives S_FALSE with a
 * reason, while a variant of the wrong kind gives E_INVALIDARG without one.
 */
#include "platform/xml/LibxmlDomSource.h"

#include "platform/AccessRights.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/HandleTable.h"

#include <algorithm>

namespace win::xml {
namespace {

constexpr ULONG kChunk = 64 * 1024;

} // namespace

HRESULT LibxmlDomSource::read(const VARIANT& source, std::string& bytes, std::u16string& url,
                              std::u16string& reason) noexcept {
    try {
        bytes.clear();
        url.clear();
        // The type must match exactly, so a by-reference variant ends in E_INVALIDARG, as a null
        // pointer does.
        if (source.vt == VT_UNKNOWN && source.punkVal != nullptr) {
            return readStream(source.punkVal, bytes, reason);
        }
        if (source.vt == VT_BSTR && source.bstrVal != nullptr) {
            url.assign(source.bstrVal, SysStringLen(source.bstrVal));
            return readFile(source.bstrVal, bytes, reason);
        }
        return E_INVALIDARG;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT LibxmlDomSource::readStream(IUnknown* object, std::string& bytes, std::u16string& reason) {
    ComPtr<ISequentialStream> stream;
    if (FAILED(object->QueryInterface(IID_ISequentialStream, stream.putVoid()))) {
        return E_INVALIDARG;
    }
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kChunk);
        ULONG read = 0;
        const HRESULT result = stream->Read(bytes.data() + had, kChunk, &read);
        // Cuts off the part of the chunk that was not filled. The count comes from the caller's
        // stream, so it is capped at the chunk size.
        bytes.resize(had + std::min<ULONG>(read, kChunk));
        if (FAILED(result)) {
            reason = u"The stream cannot be read.";
            return S_FALSE;
        }
        // Only a read of zero bytes ends the loop; a short read does not, since a stream may give
        // less than was asked for.
        if (read == 0) {
            return S_OK;
        }
    }
}

HRESULT LibxmlDomSource::readFile(const WCHAR* path, std::string& bytes, std::u16string& reason) {
    HANDLE file =
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        reason = u"The system cannot locate the object specified.";
        return S_FALSE;
    }
    HRESULT result = S_OK;
    for (;;) {
        const std::size_t had = bytes.size();
        bytes.resize(had + kChunk);
        DWORD read = 0;
        if (ReadFile(file, bytes.data() + had, kChunk, &read, nullptr) == FALSE) {
            bytes.resize(had);
            reason = u"The file cannot be read.";
            result = S_FALSE;
            break;
        }
        // A file of 70000 bytes takes three rounds: 65536 bytes, then 4464, then 0, which ends the
        // loop with the size at 70000.
        bytes.resize(had + read);
        if (read == 0) {
            break;
        }
    }
    return result;
}

} // namespace win::xml
