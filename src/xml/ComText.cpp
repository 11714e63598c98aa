/*
 * Carries text into COM calls as owned BSTRs and takes text results back out. The argument classes
 * hold their copy until they are destroyed, so they must outlive the call they are passed to; the
 * two take functions own what they are handed and release it on every path.
 */
#include "xml/ComText.h"

#include "platform/WinError.h"
#include "platform/com/ComError.h"

namespace ComText {
namespace {

win::BSTR copyOf(const CXString& text) {
    win::BSTR copy = win::SysAllocStringLen(text, static_cast<win::UINT>(text.GetLength()));
    if (copy == nullptr) {
        throw win::_com_error(win::E_OUTOFMEMORY);
    }
    return copy;
}

class ClearOnExit {
public:
    explicit ClearOnExit(win::VARIANT& value) noexcept : value_(value) {}
    ~ClearOnExit() { win::VariantClear(&value_); }
    ClearOnExit(const ClearOnExit&) = delete;
    ClearOnExit& operator=(const ClearOnExit&) = delete;

private:
    win::VARIANT& value_;
};

} // namespace

BstrArgument::BstrArgument(const CXString& text) : text_(copyOf(text)) {}

BstrArgument::~BstrArgument() {
    win::SysFreeString(text_);
}

StringVariant::StringVariant(const CXString& text) {
    win::VariantInit(&value_);
    // If copyOf throws, the constructor never completes and the destructor does not run, so no
    // half-set variant is cleared.
    value_.bstrVal = copyOf(text);
    value_.vt = win::VT_BSTR;
}

StringVariant::~StringVariant() {
    win::VariantClear(&value_);
}

CXString takeVariantText(win::VARIANT& value) {
    // Cleared on leaving the function, after the returned text has been built from bstrVal, and
    // also when the conversion throws.
    ClearOnExit clear(value);
    if (value.vt == win::VT_NULL) {
        return CXString();
    }
    if (value.vt != win::VT_BSTR) {
        if (const win::HRESULT result = win::VariantChangeType(&value, &value, 0, win::VT_BSTR);
            win::FAILED(result)) {
            throw win::_com_error(result);
        }
    }
    // CXString(const WCHAR*) stops at the first NUL.
    return CXString(value.bstrVal);
}

CXString takeBstrText(win::BSTR text) {
    struct FreeOnExit {
        win::BSTR text;
        ~FreeOnExit() { win::SysFreeString(text); }
    } freeOnExit{text};
    return CXString(text);
}

} // namespace ComText
