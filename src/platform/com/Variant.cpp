/*
 * Frees variants and turns their values into text, with the tag vt deciding which union member is
 * read. A conversion runs from VariantChangeType to textOf, which deals with strings, booleans and
 * types without text itself and passes numbers to decimalText. The new string is allocated before
 * the target is cleared through VariantClear, so a failed conversion costs the target nothing. Raw
 * memory must go through VariantInit first, because the other functions act on whatever tag they
 * find.
 */
#include "platform/com/Variant.h"

#include "platform/WinError.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

#include <charconv>
#include <string>

namespace win {
namespace {

// These types keep their value inside the variant, so clearing one releases nothing. textOf also
// uses the list to keep other tags away from decimalText, whose default branch would read them as
// a double.
bool isPlainType(VARTYPE type) {
    switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return true;
    default:
        return false;
    }
}

bool isKnownType(VARTYPE type) {
    return isPlainType(type) || type == VT_BSTR || type == VT_UNKNOWN || type == VT_DISPATCH;
}

} // namespace

void VariantInit(VARIANT* value) noexcept {
    if (value != nullptr) {
        value->vt = VT_EMPTY;
        value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    }
}

HRESULT VariantClear(VARIANT* value) noexcept {
    if (value == nullptr) {
        return E_INVALIDARG;
    }
    const VARTYPE type = value->vt;
    const bool byReference = (type & VT_BYREF) != 0;
    // The tag is tested without its VT_BYREF bit, so 0x4003, a reference to a VT_I4, passes just
    // as 3 does. VT_EMPTY and VT_NULL have no value to refer to, so 0x4000 and 0x4001 are refused.
    if (!isKnownType(static_cast<VARTYPE>(type & ~VT_BYREF)) ||
        (byReference && (type & ~VT_BYREF) <= VT_NULL)) {
        return DISP_E_BADVARTYPE;
    }
    if (!byReference && type == VT_BSTR) {
        SysFreeString(value->bstrVal);
    } else if (!byReference && type == VT_UNKNOWN && value->punkVal != nullptr) {
        value->punkVal->Release();
    } else if (!byReference && type == VT_DISPATCH && value->pdispVal != nullptr) {
        value->pdispVal->Release();
    }
    // Only the tag changes. The old pointer stays in the union but no longer counts: a second
    // clear sees VT_EMPTY and releases nothing.
    value->vt = VT_EMPTY;
    return S_OK;
}

} // namespace win

namespace win {
namespace {

std::u16string decimalText(const VARIANT& value) {
    char text[32];
    std::to_chars_result written{};
    auto put = [&](auto number) { written = std::to_chars(text, text + sizeof text, number); };
    switch (value.vt) {
    case VT_I1:
        // The union has no signed byte member, so the cast supplies the sign: 0xFF gives -1 here
        // and 255 under VT_UI1.
        put(static_cast<std::int8_t>(value.bVal));
        break;
    case VT_UI1:
        put(value.bVal);
        break;
    case VT_I2:
        put(value.iVal);
        break;
    case VT_UI2:
        put(static_cast<std::uint16_t>(value.iVal));
        break;
    case VT_I4:
    case VT_INT:
        put(value.lVal);
        break;
    case VT_UI4:
    case VT_UINT:
        put(static_cast<std::uint32_t>(value.lVal));
        break;
    case VT_I8:
        put(value.llVal);
        break;
    case VT_UI8:
        put(static_cast<std::uint64_t>(value.llVal));
        break;
    case VT_R4:
        // Seven digits hide the noise of widening to double: 0.1f becomes about 0.100000001490116
        // but prints as 0.1.
        written = std::to_chars(text, text + sizeof text, static_cast<double>(value.fltVal),
                                std::chars_format::general, 7);
        break;
    default:
        written =
            std::to_chars(text, text + sizeof text, value.dblVal, std::chars_format::general, 15);
        break;
    }
    std::u16string wide;
    for (const char* at = text; at != written.ptr; ++at) {
        wide += static_cast<char16_t>(*at == 'e' ? 'E' : *at);
    }
    return wide;
}

// The text of a plain value; false for a type that has none.
bool textOf(const VARIANT& value, WORD flags, std::u16string& text) {
    switch (value.vt) {
    case VT_EMPTY:
        text.clear();
        return true;
    case VT_BSTR:
        text.assign(value.bstrVal == nullptr ? u"" : value.bstrVal, SysStringLen(value.bstrVal));
        return true;
    case VT_BOOL:
        if ((flags & VARIANT_ALPHABOOL) != 0) {
            text = value.boolVal != VARIANT_FALSE ? u"True" : u"False";
        } else {
            text = value.boolVal != VARIANT_FALSE ? u"-1" : u"0";
        }
        return true;
    case VT_NULL:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return false;
    // A tag with VT_BYREF set lands here too and fails isPlainType, which makes references a type
    // mismatch.
    default:
        if (!isPlainType(value.vt)) {
            return false;
        }
        text = decimalText(value);
        return true;
    }
}

} // namespace

HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, WORD flags,
                          VARTYPE type) noexcept {
    if (target == nullptr || source == nullptr) {
        return E_INVALIDARG;
    }
    if (type != VT_BSTR) {
        return DISP_E_BADVARTYPE;
    }
    BSTR converted = nullptr;
    // Building the text can throw, and an exception leaving this noexcept function would end the
    // program.
    try {
        std::u16string text;
        if (!textOf(*source, flags, text)) {
            return DISP_E_TYPEMISMATCH;
        }
        converted = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (converted == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The source is read completely before the target is cleared, so the two
    // may be one variant.
    VariantClear(target);
    target->vt = VT_BSTR;
    target->bstrVal = converted;
    return S_OK;
}

} // namespace win
