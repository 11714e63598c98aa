#include "platform/com/Variant.h"

#include "platform/WinError.h"
#include "platform/com/Unknown.h"

namespace win {
namespace {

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
    return isPlainType(type) || type == VT_BSTR || type == VT_UNKNOWN;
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
    if (!isKnownType(static_cast<VARTYPE>(type & ~VT_BYREF)) ||
        (byReference && (type & ~VT_BYREF) <= VT_NULL)) {
        return DISP_E_BADVARTYPE;
    }
    if (!byReference && type == VT_BSTR) {
        SysFreeString(value->bstrVal);
    } else if (!byReference && type == VT_UNKNOWN && value->punkVal != nullptr) {
        value->punkVal->Release();
    }
    value->vt = VT_EMPTY;
    return S_OK;
}

} // namespace win
