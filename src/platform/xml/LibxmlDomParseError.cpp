/*
 * Hands out the fields of one ParseErrorRecord, numbers through copyNumber and texts through
 * copyText, which hold the null checks for all the getters. The record is moved in at construction
 * and not changed afterwards, so a later load does not alter an error object already given out.
 */
#include "platform/xml/LibxmlDomParseError.h"

#include <utility>

namespace win::xml {
namespace {

HRESULT copyNumber(LONG number, LONG* out) noexcept {
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    *out = number;
    return S_OK;
}

// MSXML answers S_FALSE and null for a text the error does not have.
HRESULT copyText(const std::u16string& text, BSTR* out) noexcept {
    if (out == nullptr) {
        return E_INVALIDARG;
    }
    *out = nullptr;
    if (text.empty()) {
        // S_FALSE passes a SUCCEEDED test, so a caller has to look at the pointer before using the
        // text.
        return S_FALSE;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // The length is given explicitly, so a null character inside the text does not cut it short.
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

} // namespace

LibxmlDomParseError::LibxmlDomParseError(ParseErrorRecord record) noexcept
    : record_(std::move(record)) {}

HRESULT LibxmlDomParseError::get_errorCode(LONG* errorCode) noexcept {
    return copyNumber(record_.errorCode, errorCode);
}

HRESULT LibxmlDomParseError::get_url(BSTR* url) noexcept {
    return copyText(record_.url, url);
}

HRESULT LibxmlDomParseError::get_reason(BSTR* reason) noexcept {
    return copyText(record_.reason, reason);
}

HRESULT LibxmlDomParseError::get_srcText(BSTR* text) noexcept {
    return copyText(record_.sourceText, text);
}

HRESULT LibxmlDomParseError::get_line(LONG* line) noexcept {
    return copyNumber(record_.line, line);
}

HRESULT LibxmlDomParseError::get_linepos(LONG* position) noexcept {
    return copyNumber(record_.linePosition, position);
}

HRESULT LibxmlDomParseError::get_filepos(LONG* position) noexcept {
    return copyNumber(record_.filePosition, position);
}

} // namespace win::xml
